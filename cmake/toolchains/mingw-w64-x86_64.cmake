# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64); programs run under Wine when it is installed.

set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MORVALT_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
