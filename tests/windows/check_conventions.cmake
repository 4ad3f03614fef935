# Compiles tests/windows/convention_check.cc with clang in cl mode, as hosts
# built with the Microsoft compiler's switches do, under each default calling
# convention (/Gd, and on 32-bit Windows /Gz, /Gr, /Gv; /Gv on 64-bit) and
# several standards, /W4 /WX /permissive-. Each object must import exactly
# the names Morvalt.dll exports: the headers pin the free functions and the
# C functions to __cdecl and leave CMorvalt::operator= to the member
# convention.
#
#   cmake -DCLANG=clang -DNM=llvm-nm -DREADOBJ=llvm-readobj -DARCH=x86
#         -DDLL=Morvalt.dll -DSOURCE=convention_check.cc -DINCLUDE_DIR=include
#         -DWORK=folder -P check_conventions.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable CLANG NM READOBJ ARCH DLL SOURCE INCLUDE_DIR WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_conventions.cmake needs -D${variable}=...")
  endif()
endforeach()

# Each case: the convention switch, then the standard.
if(ARCH STREQUAL "x86")
  set(triple i686-pc-windows-msvc)
  set(cases "/Gd /std:c++14" "/Gd /std:c++20" "/Gz /std:c++17"
            "/Gr /std:c++17" "/Gv /std:c++17")
elseif(ARCH STREQUAL "x64")
  set(triple x86_64-pc-windows-msvc)
  set(cases "/Gd /std:c++14" "/Gd /std:c++20" "/Gv /std:c++17")
else()
  message(FATAL_ERROR "ARCH is x86 or x64, not ${ARCH}")
endif()

execute_process(COMMAND "${READOBJ}" --coff-exports "${DLL}"
  OUTPUT_VARIABLE exports RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READOBJ} --coff-exports failed on ${DLL}")
endif()
string(REGEX MATCHALL "\n *Name: [^\n]+" exported "${exports}")
list(TRANSFORM exported REPLACE "^\n *Name: " "")
list(SORT exported)
list(LENGTH exported count)
if(NOT count EQUAL 30)
  message(FATAL_ERROR "${DLL} exports ${count} names, not 24 + 6")
endif()

file(MAKE_DIRECTORY "${WORK}")
set(problems "")
foreach(case IN LISTS cases)
  separate_arguments(switches NATIVE_COMMAND "${case}")
  set(object "${WORK}/convention_check.obj")
  file(REMOVE "${object}")
  # "--": on Linux, clang in cl mode takes a leading / for a switch.
  execute_process(COMMAND "${CLANG}" --driver-mode=cl --target=${triple}
      /nologo /c /Zl /W4 /WX /permissive- ${switches}
      "-I${INCLUDE_DIR}" "/Fo${object}" -- "${SOURCE}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND problems "${case}: does not compile:\n${output}${errors}")
    continue()
  endif()
  execute_process(COMMAND "${NM}" --undefined-only "${object}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  # Imports only: /GS adds the security cookie's own references.
  string(REGEX MATCHALL "__imp_[^\n]+" imported "${symbols}")
  list(TRANSFORM imported REPLACE "^__imp_" "")
  # A __cdecl C name carries a leading underscore on 32-bit Windows only,
  # which the linker drops to find the export (another convention would
  # also add "@bytes" and so stay unmatched).
  if(ARCH STREQUAL "x86")
    list(TRANSFORM imported REPLACE "^_(morvalt_)" "\\1")
  endif()
  list(SORT imported)
  if(NOT imported STREQUAL exported)
    set(extra ${imported})
    list(REMOVE_ITEM extra ${exported})
    set(missing ${exported})
    list(REMOVE_ITEM missing ${imported})
    list(JOIN extra " " extra)
    list(JOIN missing " " missing)
    list(APPEND problems
         "${case}: imports names the DLL lacks: ${extra}; leaves out: ${missing}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "morvalt.h under the Microsoft ABI:\n  ${report}")
endif()
list(LENGTH cases count)
message(STATUS "${count} builds import exactly the exports of ${DLL}")
