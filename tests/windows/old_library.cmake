# Writes the resource script of a language library made before the newer
# strings: the English library's script without the strings numbered from
# FIRST_NEW on.
#   cmake -DSOURCE=vizize_ze.rc -DTARGET=old.rc -DFIRST_NEW=57695 -P old_library.cmake
file(STRINGS ${SOURCE} lines ENCODING UTF-8)
set(kept "")
foreach(line IN LISTS lines)
    if(line MATCHES "^    ([0-9]+), \"" AND CMAKE_MATCH_1 GREATER_EQUAL FIRST_NEW)
        continue()
    endif()
    string(APPEND kept "${line}\n")
endforeach()
file(WRITE ${TARGET} "${kept}")
