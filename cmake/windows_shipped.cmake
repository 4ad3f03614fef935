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
# The symbols go with the debug sections: the export checks read them there.
set(MORVALT_DLL_DEBUG_FILE $<TARGET_FILE:morvalt>.debug)
add_custom_command(TARGET morvalt POST_BUILD
  COMMAND ${MORVALT_OBJCOPY} --only-keep-debug $<TARGET_FILE:morvalt>
          ${MORVALT_DLL_DEBUG_FILE}
  COMMAND ${MORVALT_OBJCOPY} --strip-all
          --add-gnu-debuglink=${MORVALT_DLL_DEBUG_FILE} $<TARGET_FILE:morvalt>
  COMMENT "Moving Morvalt.dll's debug information to Morvalt.dll.debug"
  VERBATIM)
