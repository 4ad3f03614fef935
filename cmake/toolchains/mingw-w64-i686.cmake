# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-i686); programs run under Wine when it is installed.

set(CMAKE_SYSTEM_PROCESSOR x86)
set(MORVALT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
