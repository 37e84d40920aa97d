# Cross-compiling the service core for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64.cmake -DLANFEED_CORE_ONLY=ON
# The -posix compilers give std::thread and std::mutex (through winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LANFEED_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LANFEED_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LANFEED_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LANFEED_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw-w64 tree only; programs (cmake's
# own helpers, python) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LANFEED_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: even with -static-libstdc++ -static-libgcc the -posix
# compilers import libwinpthread-1.dll; -static takes it in as well, so a
# program needs no DLL beside the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine on the build machine.
find_program(LANFEED_WINE NAMES wine wine64)
if(LANFEED_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LANFEED_WINE})
endif()
