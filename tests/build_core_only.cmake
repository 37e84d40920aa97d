# Configures and builds the service core alone (LANFEED_SHELL=none), in a build
# directory of its own, with the framework's shared units: Qt is never looked
# for, so its headers are not on the include path and a Qt include anywhere in
# the core, or reached from the framework's shared units or the program's own
# logic at the top of app/, fails the build.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -P build_core_only.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
            -DLANFEED_SHELL=none -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring the core alone failed")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target lanfeed_core lanfeed_framework lanfeed_program_objects
    RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the core, the framework's shared units or the program's logic do not build without Qt")
endif()
