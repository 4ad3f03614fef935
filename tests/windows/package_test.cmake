# Makes the Windows package with cpack, unpacks it, checks what it holds
# (morvalt.exe too, run alone, when the build made it), then builds the clang host against the unpacked header and Morvalt.lib
# alone (build_msabi_host.cmake) and runs it under Wine beside the unpacked
# Morvalt.dll.
#
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DDLL=Morvalt.dll
#         -DWINE=wine -DWORK=folder -DARCH=x64 -DCLANG=... -DLLD_LINK=...
#         -DDLLTOOL=... -DSOURCE=msabi_host.cc -DKERNEL32_DEF=...
#         -DBUILD_HOST=build_msabi_host.cmake -P package_test.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable CPACK CONFIG DLL WINE WORK ARCH CLANG LLD_LINK DLLTOOL SOURCE
                 KERNEL32_DEF BUILD_HOST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_test.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}${errors}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
run("${CPACK}" -G ZIP --config "${CONFIG}" -B "${WORK}/out")
file(GLOB packages "${WORK}/out/*.zip")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} zip files: ${packages}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${packages}"
  WORKING_DIRECTORY "${WORK}/unpacked" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${packages}")
endif()
# One top folder, named as the package.
get_filename_component(name "${packages}" NAME_WLE)
set(root "${WORK}/unpacked/${name}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "${packages} has no top folder ${name}")
endif()

set(problems "")
file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
foreach(wanted bin/Morvalt.dll lib/Morvalt.lib lib/libMorvalt.dll.a
               lib/Morvalt.def include/morvalt.h include/morvalt_ext.h
               include/morvalt.hpp README.md docs/design.md
               lib/cmake/Morvalt/MorvaltConfig.cmake lib/pkgconfig/morvalt.pc)
  if(NOT wanted IN_LIST files)
    list(APPEND problems "missing: ${wanted}")
  endif()
endforeach()
foreach(file IN LISTS files)
  if(file MATCHES "^bin/" AND
     NOT file MATCHES "^bin/(Morvalt\\.dll|morvalt\\.exe|MorvaltEdit\\.exe)$")
    list(APPEND problems "unexpected in bin: ${file}")
  endif()
endforeach()
file(SHA256 "${DLL}" built)
file(SHA256 "${root}/bin/Morvalt.dll" packed)
if(NOT built STREQUAL packed)
  list(APPEND problems "bin/Morvalt.dll is not the DLL as built")
endif()
# morvalt.exe, when the build made it, as built and runnable from the
# package alone: it needs no DLL, not even Morvalt.dll.
get_filename_component(build_dir "${CONFIG}" DIRECTORY)
set(tool "${build_dir}/tools/morvalt.exe")
if(EXISTS "${tool}")
  if(NOT bin/morvalt.exe IN_LIST files)
    list(APPEND problems "missing: bin/morvalt.exe")
  else()
    file(SHA256 "${tool}" built)
    file(SHA256 "${root}/bin/morvalt.exe" packed)
    if(NOT built STREQUAL packed)
      list(APPEND problems "bin/morvalt.exe is not the tool as built")
    endif()
    file(MAKE_DIRECTORY "${WORK}/tool_alone")
    file(COPY "${root}/bin/morvalt.exe" DESTINATION "${WORK}/tool_alone")
    execute_process(COMMAND "${WINE}" "${WORK}/tool_alone/morvalt.exe" --version
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
    string(REGEX REPLACE "^Morvalt-([^-]+)-.*" "\\1" version "${name}")
    if(NOT result EQUAL 0 OR NOT output STREQUAL "morvalt ${version}\n")
      list(APPEND problems "morvalt.exe --version alone gives (${result}): "
                           "${output}${errors}")
    endif()
  endif()
endif()
if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "${packages}:\n  ${report}")
endif()

# The host from the package alone, shipped beside its Morvalt.dll.
run("${CMAKE_COMMAND}" -DCLANG=${CLANG} -DLLD_LINK=${LLD_LINK}
    -DDLLTOOL=${DLLTOOL} -DARCH=${ARCH} -DSOURCE=${SOURCE}
    -DKERNEL32_DEF=${KERNEL32_DEF} -DINCLUDE_DIR=${root}/include
    -DMORVALT_LIB=${root}/lib/Morvalt.lib -DWORK=${WORK}/host
    -DOUTPUT=${root}/bin/msabi_host.exe -P "${BUILD_HOST}")
execute_process(COMMAND "${WINE}" "${root}/bin/msabi_host.exe"
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT output MATCHES "checks passed")
  message(FATAL_ERROR "the host linked against the package failed "
                      "(${result}):\n${output}${errors}")
endif()
list(LENGTH files count)
message(STATUS "${name}.zip: ${count} files; ${output}")
