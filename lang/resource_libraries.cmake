# Resource-only DLLs for Windows: the language libraries, and the tests' own
# libraries made from scripts of their own. The top-level CMakeLists.txt
# enables windres (language RC) for every folder.

set(LANFEED_RESOURCE_ONLY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/resource_only.ld CACHE INTERNAL
    "The linker script of resource-only DLLs")

# lanfeed_resource_library(name script.rc [folder]): a DLL of the resources
# `script.rc` describes and nothing else: no code, no entry point, no exports,
# no imports (lang/resource_only.ld). Files the script names (icons) are looked
# for in `folder` too.
function(lanfeed_resource_library name script)
    add_library(${name} SHARED ${script})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ".dll"
        OUTPUT_NAME "${name}"
        LINKER_LANGUAGE C
        LINK_DEPENDS ${LANFEED_RESOURCE_ONLY_SCRIPT})
    if(ARGC GREATER 2)
        target_include_directories(${name} PRIVATE ${ARGV2})
    endif()
    # -e0: no entry point, so the system runs nothing of the library, which
    # programs load as data anyway.
    target_link_options(${name} PRIVATE -nostdlib -Wl,-e0
                        -Wl,-T,${LANFEED_RESOURCE_ONLY_SCRIPT} -s)
endfunction()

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

# lanfeed_language_library(name texts.cpp): one library of one language.
function(lanfeed_language_library name texts)
    lanfeed_language_script(${name} ${texts})
    lanfeed_resource_library(${name} ${${name}_SCRIPT} ${${name}_SCRIPT_FOLDER})
    # windres does not see the icon as something the script depends on.
    set_source_files_properties(${${name}_SCRIPT} PROPERTIES
        OBJECT_DEPENDS ${${name}_SCRIPT_FOLDER}/${name}.ico)
endfunction()
