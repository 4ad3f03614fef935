# Morvalt.lib: the import library in the Microsoft format, for hosts linked
# by link.exe or lld-link, made with llvm-dlltool from Morvalt.def, the
# names hosts import and no GCC name. Included from cmake/windows_dll.cmake.

# Morvalt.def is exports_<arch>.def less the GCC names: a host's linker
# needs only the names it imports, the 24 decorated ones and the morvalt_
# C functions (undecorated; on 32-bit Windows the linker adds the leading
# underscore of __cdecl itself). It is shipped beside Morvalt.lib.
file(STRINGS ${MORVALT_EXPORTS_DEF} morvalt_def_lines)
set(morvalt_msvc_def "; The exports of Morvalt.dll (${MORVALT_WINDOWS_ARCH})\n")
string(APPEND morvalt_msvc_def "LIBRARY Morvalt.dll\nEXPORTS\n")
foreach(line IN LISTS morvalt_def_lines)
  if(line MATCHES "^[ \t]*([?][^ \t=]+)[ \t]*=")
    string(APPEND morvalt_msvc_def "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^[ \t]*(morvalt_[a-z_]+)[ \t]*$")
    string(APPEND morvalt_msvc_def "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
set(MORVALT_MSVC_DEF ${PROJECT_BINARY_DIR}/Morvalt.def)
set(morvalt_old_msvc_def "")
if(EXISTS ${MORVALT_MSVC_DEF})
  file(READ ${MORVALT_MSVC_DEF} morvalt_old_msvc_def)
endif()
if(NOT morvalt_old_msvc_def STREQUAL morvalt_msvc_def)
  file(WRITE ${MORVALT_MSVC_DEF} "${morvalt_msvc_def}")
endif()

# Debian's llvm installs both spellings; llvm-14 alone only the second.
find_program(MORVALT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(MORVALT_WINDOWS_ARCH STREQUAL "x86")
  set(MORVALT_DLLTOOL_MACHINE i386)
else()
  set(MORVALT_DLLTOOL_MACHINE i386:x86-64)
endif()
set(MORVALT_MSVC_IMPORT_LIB ${PROJECT_BINARY_DIR}/Morvalt.lib)
add_custom_command(OUTPUT ${MORVALT_MSVC_IMPORT_LIB}
  COMMAND ${MORVALT_LLVM_DLLTOOL} -m ${MORVALT_DLLTOOL_MACHINE}
          -d ${MORVALT_MSVC_DEF} -D Morvalt.dll -l ${MORVALT_MSVC_IMPORT_LIB}
  DEPENDS ${MORVALT_MSVC_DEF}
  COMMENT "Making Morvalt.lib, the import library for Microsoft linkers"
  VERBATIM)
add_custom_target(morvalt_msvc_import_lib ALL
  DEPENDS ${MORVALT_MSVC_IMPORT_LIB})
add_dependencies(morvalt morvalt_msvc_import_lib)
