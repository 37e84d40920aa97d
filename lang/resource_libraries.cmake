# The resource scripts of the language libraries for Windows (windres).
# The program that writes a language's script runs on the build machine. A
# cross build compiles it with the build machine's own compiler in one
# command: it is three small files and the language's table, so a nested
# project (ExternalProject) with its own configure step would cost more than
# it saves, and a script made by a separate Linux build would tie the Windows
# build to that build's state.
if(CMAKE_CROSSCOMPILING)
    find_program(LANFEED_HOST_CXX NAMES c++ g++ clang++ REQUIRED
                 DOC "C++20 compiler of the build machine, for the programs run while building")
endif()
file(GLOB LANFEED_LANG_RC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lang_rc/*.cpp)
file(GLOB LANFEED_LANG_RC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lang_rc/*.h
     ${CMAKE_CURRENT_LIST_DIR}/*.h)

# lanfeed_language_script(name texts.cpp): writes the resource script of one
# language's library, and its icon, into <build>/lang/<name>/, from
# lang_module.cpp and `texts.cpp` as the Linux library is made of them.
function(lanfeed_language_script name texts)
    get_filename_component(texts ${texts} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(sources ${LANFEED_LANG_RC_SOURCES} ${CMAKE_SOURCE_DIR}/lang/lang_module.cpp ${texts})
    set(writer_name lang_rc_${name})
    if(CMAKE_CROSSCOMPILING)
        set(writer ${CMAKE_CURRENT_BINARY_DIR}/${writer_name})
        add_custom_command(OUTPUT ${writer}
            COMMAND ${LANFEED_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Wshadow
                    -I${CMAKE_SOURCE_DIR} ${sources} -o ${writer}
            DEPENDS ${sources} ${LANFEED_LANG_RC_HEADERS}
            COMMENT "Building ${writer_name} for the build machine"
            VERBATIM)
    else()
        add_executable(${writer_name} ${sources})
        target_include_directories(${writer_name} PRIVATE ${CMAKE_SOURCE_DIR})
        target_compile_options(${writer_name} PRIVATE ${LANFEED_WARNINGS})
        set_target_properties(${writer_name} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set(writer ${writer_name})
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${folder}/${name}.rc ${folder}/${name}.ico
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${writer} ${folder}/${name}.rc ${folder}/${name}.ico
        DEPENDS ${writer}
        COMMENT "Writing the resource script of ${name}"
        VERBATIM)
    set(${name}_SCRIPT ${folder}/${name}.rc PARENT_SCOPE)
    set(${name}_SCRIPT_FOLDER ${folder} PARENT_SCOPE)
endfunction()
