# Installs the build tree into a fresh prefix and builds a tiny host against
# it twice: with find_package(Morvalt) and with pkg-config. Run by ctest as
#   cmake -DBUILD_DIR=… -DWORK_DIR=… -DHOST_SOURCE=… -DCXX=… -DCXX_FLAGS=…
#         -DLINKER_FLAGS=… -DPKG_CONFIG=… -P install_test.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "expected '${expected}', got '${run_output}'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The files, the soname and the tool.
foreach(name libmorvalt.so libmorvalt.so.1 libmorvalt.so.1.0.0)
  file(GLOB_RECURSE found ${prefix}/lib*/${name})
  if(NOT found)
    message(FATAL_ERROR "${name} is not installed")
  endif()
endforeach()
file(GLOB_RECURSE library ${prefix}/lib*/libmorvalt.so.1.0.0)
run(objdump -p ${library})
if(NOT run_output MATCHES "SONAME +libmorvalt\\.so\\.1\n")
  message(FATAL_ERROR "wrong soname:\n${run_output}")
endif()
foreach(file include/morvalt.h bin/morvalt)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
run(${prefix}/bin/morvalt --version)
expect_output("morvalt 1.0.0\n")

# The man page and the shell completions, each where its reader looks.
foreach(file share/man/man1/morvalt.1
             share/bash-completion/completions/morvalt
             share/zsh/site-functions/_morvalt)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
# The installed completion is the one that completes the subcommands.
run(bash -c [[source "$1" && COMP_WORDS=(morvalt sh) && COMP_CWORD=1 &&
             _morvalt && printf '%s\n' "${COMPREPLY[@]}"]]
    _ ${prefix}/share/bash-completion/completions/morvalt)
expect_output("show\n")

set(flags "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
          "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

# find_package(Morvalt) and Morvalt::morvalt.
run(${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/host-cmake
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host-cmake)
run(${WORK_DIR}/host-cmake/host ${WORK_DIR}/cmake.cfg)
expect_output("answer=42\n")

# pkg-config morvalt, compiled as C++98.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed for this test")
endif()
file(GLOB_RECURSE pc_file ${prefix}/lib*/pkgconfig/morvalt.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags --libs morvalt)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --variable=libdir morvalt)
string(STRIP "${run_output}" libdir)
run(${PKG_CONFIG} --modversion morvalt)
expect_output("1.0.0\n")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX} -std=c++98 -Wall -Wextra -Wpedantic -Werror ${cxx_flags}
    ${HOST_SOURCE}/host.cc ${pc_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/host-pkgconfig)
run(${WORK_DIR}/host-pkgconfig ${WORK_DIR}/pkgconfig.cfg)
expect_output("answer=42\n")
