# What both MinGW-w64 cross builds share; the architecture files set
# MORVALT_MINGW_TRIPLET and the processor, then include this.

set(CMAKE_SYSTEM_NAME Windows)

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
