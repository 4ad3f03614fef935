# Checks Morvalt.dll from its PE headers, without running it: its export
# table (exactly the listed names, each leading to its function) or its
# imports (nothing beyond the system's DLLs).

#   MODE=exports: the export table holds exactly the names of EXPECTED (as
#   llvm-undname prints them, @MEMBER_CONVENTION@ standing for the member's
#   calling convention; a C function by its own name), and each name leads
#   to the function GCC compiled for that very signature (found by its
#   address among the DLL's symbols).
#   MODE=imports: the DLL imports from no DLL beyond the system's.
#
#   The symbols come from SYMBOLS when given (Morvalt.dll.debug: the DLL as
#   shipped has none), else from the DLL.
#
#   cmake -DMODE=exports -DOBJDUMP=... -DNM=... -DUNDNAME=llvm-undname
#         -DDLL=Morvalt.dll -DSYMBOLS=Morvalt.dll.debug
#         -DEXPECTED=exports_msvc.txt -DMEMBER_CONVENTION=__thiscall
#         -P check_dll.cmake
#   cmake -DMODE=imports -DOBJDUMP=... -DDLL=Morvalt.dll -P check_dll.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable MODE OBJDUMP DLL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_dll.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
  OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}: ${errors}")
endif()
string(REPLACE ";" "\\;" headers "${headers}")
string(REPLACE "\n" ";" header_lines "${headers}")

set(problems "")

if(MODE STREQUAL "imports")
  # Present on every Windows system; nothing of the compiler's run-time.
  set(system_dlls kernel32.dll msvcrt.dll advapi32.dll)
  set(imported "")
  foreach(line IN LISTS header_lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      list(APPEND imported "${name}")
      string(TOLOWER "${name}" lower)
      if(NOT lower IN_LIST system_dlls)
        list(APPEND problems "imports from ${name}")
      endif()
    endif()
  endforeach()
  if(NOT imported)
    list(APPEND problems "no import found: unreadable objdump output?")
  endif()
  if(problems)
    list(JOIN problems "\n  " report)
    message(FATAL_ERROR "${DLL} needs more than the system:\n  ${report}")
  endif()
  message(STATUS "imports only from: ${imported}")
  return()
endif()

if(NOT MODE STREQUAL "exports")
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
foreach(variable NM UNDNAME EXPECTED MEMBER_CONVENTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_dll.cmake needs -D${variable}=...")
  endif()
endforeach()

# The export table: ordinal index to address, then ordinal index to name.
set(section "")
set(image_base "")
set(names "")
foreach(line IN LISTS header_lines)
  if(line MATCHES "^ImageBase[ \t]+([0-9a-fA-F]+)")
    set(image_base "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Export Address Table --")
    set(section addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^[ \t]*$")
    set(section "")
  elseif(section STREQUAL "addresses" AND
         line MATCHES "^[ \t]*\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] +([0-9a-fA-F]+) Export RVA")
    set(rva_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(section STREQUAL "names" AND
         line MATCHES "^[ \t]*\\[ *([0-9]+)\\] (.+)$")
    set(name "${CMAKE_MATCH_2}")
    set(ordinal_of_${name} "${CMAKE_MATCH_1}")
    list(APPEND names "${name}")
  endif()
endforeach()
if(image_base STREQUAL "" OR NOT names)
  message(FATAL_ERROR "no export table found in ${DLL}")
endif()

# The DLL's own symbols by address, demangled: what each export leads to.
if(NOT DEFINED SYMBOLS)
  set(SYMBOLS "${DLL}")
endif()
execute_process(COMMAND "${NM}" -C --defined-only "${SYMBOLS}"
  OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${SYMBOLS}: ${errors}")
endif()
string(REPLACE ";" "\\;" symbols "${symbols}")
string(REPLACE "\n" ";" symbol_lines "${symbols}")
foreach(line IN LISTS symbol_lines)
  if(line MATCHES "^([0-9a-fA-F]+) [Tt] ((cfg|CMorvalt::)[^ (]*\\(.*\\))$")
    math(EXPR address "0x${CMAKE_MATCH_1}")
    set(function_at_${address} "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^([0-9a-fA-F]+) [Tt] _?(morvalt_[a-z_]+)$")
    # A C function: its one name (with the leading underscore of __cdecl
    # on 32-bit Windows).
    math(EXPR address "0x${CMAKE_MATCH_1}")
    set(function_at_${address} "${CMAKE_MATCH_2}")
  endif()
endforeach()

file(STRINGS "${EXPECTED}" listed)
set(expected "")
foreach(line IN LISTS listed)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    string(REPLACE "@MEMBER_CONVENTION@" "${MEMBER_CONVENTION}" line "${line}")
    list(APPEND expected "${line}")
  endif()
endforeach()

set(demangled_all "")
foreach(name IN LISTS names)
  # A C function's name is undecorated: it stands for itself in the list
  # and is the name of the function it leads to.
  if(name MATCHES "^morvalt_[a-z_]+$")
    list(APPEND demangled_all "${name}")
    if(NOT name IN_LIST expected)
      list(APPEND problems "not in the list: ${name}")
      continue()
    endif()
    set(signature "${name}")
  else()
    execute_process(COMMAND "${UNDNAME}" "${name}"
      OUTPUT_VARIABLE output RESULT_VARIABLE result)
    # llvm-undname echoes the name, then prints the declaration (or "error").
    string(REPLACE "\n" ";" output_lines "${output}")
    list(LENGTH output_lines count)
    set(demangled "")
    if(result EQUAL 0 AND count GREATER 1)
      list(GET output_lines 1 demangled)
    endif()
    if(demangled STREQUAL "" OR demangled MATCHES "^error")
      list(APPEND problems "does not demangle: ${name}")
      continue()
    endif()
    list(APPEND demangled_all "${demangled}")
    if(NOT demangled IN_LIST expected)
      list(APPEND problems "not in the list: ${name} (${demangled})")
      continue()
    endif()

    # The same signature in GCC's spelling, to compare with the function the
    # name leads to.
    if(NOT demangled MATCHES "((CMorvalt::operator=|cfg[A-Za-z]+)\\(.*\\))$")
      list(APPEND problems "no function name in: ${demangled}")
      continue()
    endif()
    set(signature "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "(class|struct) " "" signature "${signature}")
    string(REPLACE " *" "*" signature "${signature}")
    string(REPLACE " &" "&" signature "${signature}")
    string(REPLACE "(void)" "()" signature "${signature}")
  endif()
  set(rva "${rva_${ordinal_of_${name}}}")
  math(EXPR address "0x${image_base} + 0x${rva}")
  set(function "${function_at_${address}}")
  if(NOT function STREQUAL signature)
    list(APPEND problems
         "${name} leads to \"${function}\", not \"${signature}\"")
  endif()
endforeach()

foreach(line IN LISTS expected)
  if(NOT line IN_LIST demangled_all)
    list(APPEND problems "missing: ${line}")
  endif()
endforeach()
list(LENGTH names exported)
list(LENGTH expected wanted)
if(NOT exported EQUAL wanted)
  list(APPEND problems "${exported} names exported, ${wanted} listed")
endif()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "exports of ${DLL} differ:\n  ${report}")
endif()
message(STATUS "${exported} exports, as listed, each leading to its function")
