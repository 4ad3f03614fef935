# Morvalt.dll: the library as a Windows DLL that exports the 24 functions
# under the names the Microsoft compiler gives them, the names hosts built
# with it link against, and the C functions of morvalt_ext.h undecorated.
# Included from the top CMakeLists.txt after the morvalt target is defined,
# for WIN32 only.

# - Exports: src/api/exports_<arch>.def maps each decorated name a host
#   links against to the function GCC compiled, and names the morvalt_
#   C functions as they are; nothing else is exported.
# - Import library: GCC-compiled hosts (the tests among them) link the
#   morvalt target as usual. Its import library is remade with dlltool from
#   the same definitions turned round ("gccname == decorated"), so their
#   calls, too, go through the decorated names.
# - No run-time DLL beyond the system's: libgcc, libstdc++, winpthreads and
#   zlib are linked in.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MORVALT_WINDOWS_ARCH x86)
else()
  set(MORVALT_WINDOWS_ARCH x64)
endif()
set(MORVALT_EXPORTS_DEF
    ${PROJECT_SOURCE_DIR}/src/api/exports_${MORVALT_WINDOWS_ARCH}.def)

# Windows 7 is the oldest system the platform layer calls for.
target_compile_definitions(morvalt_objects PRIVATE
  _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

set_target_properties(morvalt PROPERTIES
  PREFIX ""
  OUTPUT_NAME Morvalt
  LINK_DEPENDS ${MORVALT_EXPORTS_DEF})
target_sources(morvalt PRIVATE ${MORVALT_EXPORTS_DEF})
target_link_options(morvalt PRIVATE -static -static-libgcc -static-libstdc++)

# The definitions turned round for dlltool: "gccname == decorated" makes
# the GCC symbol an import of the decorated export.
file(STRINGS ${MORVALT_EXPORTS_DEF} morvalt_def_lines)
set(morvalt_import_def "LIBRARY Morvalt.dll\nEXPORTS\n")
set(morvalt_export_count 0)
foreach(line IN LISTS morvalt_def_lines)
  if(line MATCHES "^[ \t]*([?][^ \t=]+)[ \t]*=[ \t]*([A-Za-z0-9_]+)[ \t]*$")
    string(APPEND morvalt_import_def
           "  ${CMAKE_MATCH_2} == ${CMAKE_MATCH_1}\n")
    math(EXPR morvalt_export_count "${morvalt_export_count} + 1")
  elseif(line MATCHES "^[ \t]*(morvalt_[a-z_]+)[ \t]*$")
    # The C functions keep their one name on both sides.
    string(APPEND morvalt_import_def "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT morvalt_export_count EQUAL 24)
  message(FATAL_ERROR
    "${MORVALT_EXPORTS_DEF} maps ${morvalt_export_count} names, not 24")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${MORVALT_EXPORTS_DEF})
set(MORVALT_IMPORT_DEF ${PROJECT_BINARY_DIR}/Morvalt-import.def)
# Written only when it changes, so the import library is not remade needlessly
# (file(CONFIGURE) would take the names' "@...@" for variables).
set(morvalt_old_import_def "")
if(EXISTS ${MORVALT_IMPORT_DEF})
  file(READ ${MORVALT_IMPORT_DEF} morvalt_old_import_def)
endif()
if(NOT morvalt_old_import_def STREQUAL morvalt_import_def)
  file(WRITE ${MORVALT_IMPORT_DEF} "${morvalt_import_def}")
endif()

# The binutils beside the compiler: "x86_64-w64-mingw32-" of
# "x86_64-w64-mingw32-g++".
get_filename_component(MORVALT_TOOL_PREFIX ${CMAKE_CXX_COMPILER} NAME)
string(REGEX REPLACE "g\\+\\+(-[^-]*)?(\\.exe)?$" "" MORVALT_TOOL_PREFIX
       "${MORVALT_TOOL_PREFIX}")
find_program(MORVALT_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${MORVALT_TOOL_PREFIX}dlltool
             dlltool REQUIRED)
add_custom_command(TARGET morvalt POST_BUILD
  COMMAND ${MORVALT_DLLTOOL} --input-def ${MORVALT_IMPORT_DEF}
          --dllname Morvalt.dll --output-lib $<TARGET_LINKER_FILE:morvalt>
  COMMENT "Making the import library of Morvalt.dll from its decorated names"
  VERBATIM)

# Morvalt.lib for Microsoft linkers, the version resource, and the DLL as
# shipped (hardened, its debug information beside it).
include(${CMAKE_CURRENT_LIST_DIR}/windows_import_lib.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_version.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_shipped.cmake)
