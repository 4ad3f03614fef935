# Morvalt.dll as it is shipped: the hardening flags of Microsoft-built DLLs,
# and no debug sections inside; the debug information goes to
# Morvalt.dll.debug beside it, which debuggers find through the DLL's
# .gnu_debuglink. Included from cmake/windows_dll.cmake.

# Relocatable at any address (ASLR), data never executable, and on 64-bit
# Windows a base above 4 GiB. Binutils turns these on by default today;
# pinned so that the DLL does not depend on the linker's defaults.
target_link_options(morvalt PRIVATE
  -Wl,--dynamicbase -Wl,--nxcompat
  $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-Wl,--high-entropy-va>)

find_program(MORVALT_OBJCOPY NAMES ${CMAKE_OBJCOPY} ${MORVALT_TOOL_PREFIX}objcopy
             REQUIRED)
# morvalt_ship_lean(<target> <debug file>): the debug sections and the
# symbols of <target> move to <debug file> beside it (the export checks
# read the DLL's symbols there), linked by .gnu_debuglink. morvalt.exe is
# shipped the same way (tools/CMakeLists.txt).
function(morvalt_ship_lean target debug_file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MORVALT_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            ${debug_file}
    COMMAND ${MORVALT_OBJCOPY} --strip-all
            --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    COMMENT "Moving the debug information of ${target} beside it"
    VERBATIM)
endfunction()

set(MORVALT_DLL_DEBUG_FILE $<TARGET_FILE:morvalt>.debug)
morvalt_ship_lean(morvalt ${MORVALT_DLL_DEBUG_FILE})
