# Checks Morvalt.dll as it is shipped, from its headers, without running it:
# its version resource, the hardening flags, and that its debug information
# lies beside it rather than inside.

#   MODE=version: one VERSIONINFO resource whose fixed part carries VERSION
#   as file and product version and whose strings name Morvalt.dll.
#   MODE=hardening: DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA on x64.
#   MODE=lean: no debug section and no symbol in the DLL; its .gnu_debuglink
#   leads to DEBUG_FILE (the CRC matching), which has the debug sections
#   when DEBUG_INFO is true (a build with -g).
#
#   cmake -DMODE=version -DREADOBJ=llvm-readobj -DDLL=Morvalt.dll
#         -DVERSION=1.0.0 -P check_shipped_dll.cmake
#   cmake -DMODE=hardening -DREADOBJ=... -DDLL=... -DARCH=x64 -P ...
#   cmake -DMODE=lean -DREADOBJ=... -DOBJDUMP=... -DDLL=...
#         -DDEBUG_FILE=Morvalt.dll.debug -DDEBUG_INFO=1 -P ...

cmake_minimum_required(VERSION 3.25)

foreach(variable MODE READOBJ DLL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_shipped_dll.cmake needs -D${variable}=...")
  endif()
endforeach()

# Output of one tool run, failing the check when the tool fails.
function(run out)
  execute_process(COMMAND ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

set(problems "")

if(MODE STREQUAL "version")
  if(NOT DEFINED VERSION)
    message(FATAL_ERROR "MODE=version needs -DVERSION=...")
  endif()
  run(resources "${READOBJ}" --coff-resources "${DLL}")
  string(REGEX MATCHALL "Type: [^\n]*" types "${resources}")
  if(NOT types STREQUAL "Type: VERSIONINFO (ID 16) [")
    list(APPEND problems "resources are not one VERSIONINFO: ${types}")
  endif()
  # The resource's bytes, from llvm-readobj's hex dump ("0000: 0C033400 ...").
  string(REGEX MATCHALL "\n *[0-9A-F]+: [0-9A-F ]+" dump_lines "${resources}")
  set(hex "")
  foreach(line IN LISTS dump_lines)
    string(REGEX REPLACE "^\n *[0-9A-F]+: " "" line "${line}")
    string(REPLACE " " "" line "${line}")
    string(APPEND hex "${line}")
  endforeach()
  string(TOLOWER "${hex}" hex)

  # VS_FIXEDFILEINFO: its signature and version, then file version and
  # product version, each as two little-endian 32-bit words.
  string(REPLACE "." ";" parts "${VERSION}")
  list(APPEND parts 0 0 0 0)
  list(SUBLIST parts 0 4 parts)
  set(words "")
  foreach(index 0 2)
    math(EXPR next "${index} + 1")
    list(GET parts ${index} high)
    list(GET parts ${next} low)
    math(EXPR word "(${high} << 16) | ${low}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${word}" 2 -1 word)
    string(LENGTH "${word}" length)
    while(length LESS 8)
      string(PREPEND word "0")
      math(EXPR length "${length} + 1")
    endwhile()
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" word "${word}")
    string(APPEND words "${word}")
  endforeach()
  if(NOT hex MATCHES "bd04effe00000100${words}${words}")
    list(APPEND problems "the fixed file and product versions are not ${VERSION}")
  endif()

  # The string table as text: UTF-16 units of ASCII as their letters, any
  # other unit (terminators, padding, lengths) as "|".
  string(LENGTH "${hex}" length)
  set(text "")
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${hex}" ${offset} 4 unit)
    string(REGEX REPLACE "(..)(..)" "\\2\\1" unit "${unit}")
    math(EXPR code "0x${unit}")
    if(code GREATER_EQUAL 32 AND code LESS 127)
      string(ASCII ${code} letter)
      string(APPEND text "${letter}")
    else()
      string(APPEND text "|")
    endif()
    math(EXPR offset "${offset} + 4")
  endwhile()
  # Each string as key, terminator and padding, value (a pattern), terminator.
  string(REPLACE "." "\\." version_pattern "${VERSION}")
  foreach(entry
      "FileVersion=${version_pattern}" "ProductVersion=${version_pattern}"
      "ProductName=Morvalt" "OriginalFilename=Morvalt\\.dll"
      "InternalName=Morvalt" "FileDescription=Morvalt configuration store[^|]*"
      "LegalCopyright=Copyright [^|]+" "CompanyName=[^|]+")
    string(FIND "${entry}" "=" equals)
    string(SUBSTRING "${entry}" 0 ${equals} key)
    math(EXPR equals "${equals} + 1")
    string(SUBSTRING "${entry}" ${equals} -1 value)
    if(NOT text MATCHES "\\|${key}\\|+${value}\\|")
      list(APPEND problems "no string ${key} matching ${value}")
    endif()
  endforeach()
  if(NOT text MATCHES "\\|Translation\\|")
    list(APPEND problems "no VarFileInfo Translation")
  endif()

elseif(MODE STREQUAL "hardening")
  if(NOT DEFINED ARCH)
    message(FATAL_ERROR "MODE=hardening needs -DARCH=x86|x64")
  endif()
  run(headers "${READOBJ}" --file-headers "${DLL}")
  set(wanted DYNAMIC_BASE NX_COMPAT)
  if(ARCH STREQUAL "x64")
    list(APPEND wanted HIGH_ENTROPY_VA)
  endif()
  foreach(flag IN LISTS wanted)
    if(NOT headers MATCHES "IMAGE_DLL_CHARACTERISTICS_${flag} ")
      list(APPEND problems "DllCharacteristics lack ${flag}")
    endif()
  endforeach()
  # Relocatable only with its relocations in place.
  if(NOT headers MATCHES "BaseRelocationTableSize: 0x[1-9A-F]")
    list(APPEND problems "no base relocations, so no ASLR")
  endif()

elseif(MODE STREQUAL "lean")
  foreach(variable OBJDUMP DEBUG_FILE)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "MODE=lean needs -D${variable}=...")
    endif()
  endforeach()
  run(sections "${READOBJ}" --file-headers --sections "${DLL}")
  string(REGEX MATCHALL "Name: \\.debug[^ ]*" debug_sections "${sections}")
  if(debug_sections)
    list(APPEND problems "debug sections inside: ${debug_sections}")
  endif()
  if(NOT sections MATCHES "SymbolCount: 0\n")
    list(APPEND problems "a symbol table inside")
  endif()
  run(separate "${READOBJ}" --sections "${DEBUG_FILE}")
  if(DEBUG_INFO AND NOT separate MATCHES "Name: \\.debug_info ")
    list(APPEND problems "${DEBUG_FILE} has no .debug_info")
  endif()
  # objdump follows the link only when the CRC matches.
  get_filename_component(debug_name "${DEBUG_FILE}" NAME)
  run(links "${OBJDUMP}" --dwarf=links "${DLL}")
  string(REPLACE "." "\\." debug_pattern "${debug_name}")
  if(NOT links MATCHES "Found separate debug info file: ([^\n]*/)?${debug_pattern}\n")
    list(APPEND problems "its .gnu_debuglink does not lead to ${debug_name}")
  endif()

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "${DLL} (${MODE}):\n  ${report}")
endif()
message(STATUS "${DLL}: ${MODE} as shipped")
