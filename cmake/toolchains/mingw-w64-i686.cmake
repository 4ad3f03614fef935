# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-i686); programs run under Wine when it is installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MORVALT_MINGW_TRIPLET i686-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32
# model lacks. Its run-time (winpthreads) is linked in statically like the
# rest, so Morvalt.dll still needs no DLL beyond the system's.
set(CMAKE_C_COMPILER ${MORVALT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVALT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVALT_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVALT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MORVALT_WINE NAMES wine)
if(MORVALT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVALT_WINE})
endif()
