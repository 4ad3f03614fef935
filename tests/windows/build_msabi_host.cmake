# Builds tests/windows/msabi_host.cc as a Windows developer without MinGW
# would: clang for the Microsoft C++ ABI, freestanding (no C run-time, its
# own entry point), linked by lld-link against a Morvalt.lib and a kernel32
# import library made by llvm-dlltool. Run at build time against the build's
# Morvalt.lib, and by the package test against the unpacked package's.
#
#   cmake -DCLANG=clang -DLLD_LINK=lld-link -DDLLTOOL=llvm-dlltool -DARCH=x64
#         -DSOURCE=msabi_host.cc -DKERNEL32_DEF=msabi_kernel32.def
#         -DINCLUDE_DIR=include -DMORVALT_LIB=lib/Morvalt.lib
#         -DWORK=folder -DOUTPUT=msabi_host.exe -P build_msabi_host.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable CLANG LLD_LINK DLLTOOL ARCH SOURCE KERNEL32_DEF INCLUDE_DIR
                 MORVALT_LIB WORK OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "build_msabi_host.cmake needs -D${variable}=...")
  endif()
endforeach()

if(ARCH STREQUAL "x86")
  set(triple i686-pc-windows-msvc)
  set(machine x86)
  set(dlltool_machine i386 -k)  # -k: import GetStdHandle@4 as GetStdHandle
elseif(ARCH STREQUAL "x64")
  set(triple x86_64-pc-windows-msvc)
  set(machine x64)
  set(dlltool_machine i386:x86-64)
else()
  message(FATAL_ERROR "ARCH is x86 or x64, not ${ARCH}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK}")

# kernel32.lib: 64-bit names carry no @bytes.
file(READ "${KERNEL32_DEF}" kernel32_def)
if(ARCH STREQUAL "x64")
  string(REGEX REPLACE "@[0-9]+\n" "\n" kernel32_def "${kernel32_def}")
endif()
file(WRITE "${WORK}/kernel32.def" "${kernel32_def}")
run("${DLLTOOL}" -m ${dlltool_machine} -d "${WORK}/kernel32.def"
    -D kernel32.dll -l "${WORK}/kernel32.lib")

run("${CLANG}" --target=${triple} -std=c++17 -O2 -ffreestanding
    -fno-exceptions -fno-rtti -fno-stack-protector -mno-stack-arg-probe
    -Wall -Wextra -Werror -I "${INCLUDE_DIR}"
    -c "${SOURCE}" -o "${WORK}/msabi_host.obj")

run("${LLD_LINK}" /nologo /nodefaultlib /entry:HostEntry /subsystem:console
    /machine:${machine} /dynamicbase /nxcompat "/out:${OUTPUT}"
    "${WORK}/msabi_host.obj" "${MORVALT_LIB}" "${WORK}/kernel32.lib")
