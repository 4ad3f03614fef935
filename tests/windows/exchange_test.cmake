# Files are the same bytes on Linux and on Windows: both exchange peers
# write the same configurations byte for byte, then read and change each
# other's files, and every dump of what a host sees comes out alike.

#   cmake -DWINE=wine -DWINDOWS_PEER=peer.exe -DLINUX_PEER=peer
#         -DWORK=folder -P exchange_test.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable WINE WINDOWS_PEER LINUX_PEER WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "exchange_test.cmake needs -D${variable}=...")
  endif()
endforeach()

set(files plain.cfg locked.cfg large.cfg)

# Runs one peer in WORK; paths are relative, so the Windows side sees them
# on its own drive.
function(peer side)
  if(side STREQUAL "windows")
    set(command "${WINE}" "${WINDOWS_PEER}")
  else()
    set(command "${LINUX_PEER}")
  endif()
  execute_process(COMMAND ${command} ${ARGN}
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${side} peer ${ARGN} failed (${result}):\n${output}")
  endif()
endfunction()

function(expect_same_files what)
  foreach(file IN LISTS files)
    file(SHA256 "${WORK}/linux/${file}" linux_hash)
    file(SHA256 "${WORK}/windows/${file}" windows_hash)
    if(NOT linux_hash STREQUAL windows_hash)
      message(FATAL_ERROR "${what}: ${file} differs between the two sides")
    endif()
  endforeach()
endfunction()

function(expect_same_dumps what first)
  file(READ "${WORK}/${first}" expected)
  foreach(other IN LISTS ARGN)
    file(READ "${WORK}/${other}" actual)
    if(NOT actual STREQUAL expected)
      message(FATAL_ERROR "${what}: ${other} differs from ${first}\n"
                          "--- ${first}\n${expected}\n--- ${other}\n${actual}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/linux" "${WORK}/windows")

peer(linux write linux)
peer(windows write windows)
expect_same_files("written")

peer(linux dump linux linux-reads-linux.txt)
peer(linux dump windows linux-reads-windows.txt)
peer(windows dump windows windows-reads-windows.txt)
peer(windows dump linux windows-reads-linux.txt)
expect_same_dumps("read" linux-reads-linux.txt linux-reads-windows.txt
                  windows-reads-windows.txt windows-reads-linux.txt)

# Each side changes the files the other wrote.
peer(linux change windows)
peer(windows change linux)
expect_same_files("changed by the other side")

peer(linux dump windows linux-reads-changed.txt)
peer(windows dump linux windows-reads-changed.txt)
expect_same_dumps("read after the change" linux-reads-changed.txt
                  windows-reads-changed.txt)
file(READ "${WORK}/linux-reads-changed.txt" changed)
if(changed STREQUAL "" OR NOT changed MATCHES "the other side")
  message(FATAL_ERROR "the dump after the change misses the change")
endif()
message(STATUS "both sides write, read and change the same bytes")
