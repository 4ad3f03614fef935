# The Windows test suites, cross-built and run under Wine (each test binary
# as one Wine process, which may start copies of itself), with checks of
# Morvalt.dll's tables and of files exchanged with the Linux build.

#   morvalt_windows_tests      the internal layers, linked from the objects,
#                              and several processes on one file (this
#                              program started again as the other ones)
#   morvalt_windows_api_tests  the exports, through Morvalt.dll's decorated
#                              names (its import library, cmake/windows_dll.cmake)
#   morvalt_c_host             a C host that finds the exports itself
#   morvalt_exchange_peer      writes and reads files for the exchange with
#                              the Linux build of the same sources

# GoogleTest, built here for the target.
set(MORVALT_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built for the target in a cross build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MORVALT_GOOGLETEST_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# The layers' own lists of test sources, the same the POSIX build uses,
# less the files of POSIX behaviour (symbolic links, permission bits, umask,
# inode numbers, case-sensitive names), named *_posix_test.cc; tests/windows
# has their Windows counterparts. Cases of POSIX behaviour inside the shared
# files skip themselves here, saying why.
include(${PROJECT_SOURCE_DIR}/tests/platform/tests.cmake)
include(${PROJECT_SOURCE_DIR}/tests/store/tests.cmake)
include(${PROJECT_SOURCE_DIR}/tests/persist/tests.cmake)
include(${PROJECT_SOURCE_DIR}/tests/api/tests.cmake)
set(internal_sources
  ${MORVALT_PLATFORM_TESTS} ${MORVALT_STORE_TESTS} ${MORVALT_PERSIST_TESTS})
set(api_sources ${MORVALT_API_TESTS})
list(FILTER internal_sources EXCLUDE REGEX "_posix_test\\.cc$")
list(FILTER api_sources EXCLUDE REGEX "_posix_test\\.cc$")

add_executable(morvalt_windows_tests
  ${internal_sources}
  ${CMAKE_CURRENT_LIST_DIR}/file_system_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/concurrency_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/nocase_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/guard_test.cc)
# Linked like the DLL's own code, and with its exception guard on.
target_compile_definitions(morvalt_windows_tests PRIVATE
  MORVALT_BUILDING MORVALT_CONTAIN_EXCEPTIONS)
target_link_libraries(morvalt_windows_tests PRIVATE
  morvalt_objects morvalt_test_support morvalt_warnings GTest::gtest_main)

add_executable(morvalt_windows_api_tests
  ${api_sources}
  ${CMAKE_CURRENT_LIST_DIR}/windows_api_test.cc)
target_link_libraries(morvalt_windows_api_tests PRIVATE
  morvalt morvalt_test_support morvalt_warnings GTest::gtest_main)

add_executable(morvalt_c_host ${CMAKE_CURRENT_LIST_DIR}/c_host.c)
target_link_libraries(morvalt_c_host PRIVATE morvalt_warnings)

add_executable(morvalt_exchange_peer ${CMAKE_CURRENT_LIST_DIR}/exchange_peer.cc)
target_link_libraries(morvalt_exchange_peer PRIVATE morvalt morvalt_warnings)

foreach(target morvalt_windows_tests morvalt_windows_api_tests morvalt_c_host
               morvalt_exchange_peer)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Beside Morvalt.dll, so the loader finds it; no run-time DLL needed.
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:morvalt>)
  target_link_options(${target} PRIVATE -static)
endforeach()

# The checks of the DLL's tables need no Wine.
find_program(MORVALT_OBJDUMP NAMES ${CMAKE_OBJDUMP} ${MORVALT_TOOL_PREFIX}objdump
             REQUIRED)
find_program(MORVALT_PE_NM NAMES ${CMAKE_NM} ${MORVALT_TOOL_PREFIX}nm REQUIRED)
find_program(MORVALT_UNDNAME NAMES llvm-undname llvm-undname-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(member_convention __thiscall)
else()
  set(member_convention __cdecl)
endif()
add_test(NAME morvalt_windows_dll_exports
  COMMAND ${CMAKE_COMMAND} -DMODE=exports -DOBJDUMP=${MORVALT_OBJDUMP}
    -DNM=${MORVALT_PE_NM} -DUNDNAME=${MORVALT_UNDNAME}
    -DDLL=$<TARGET_FILE:morvalt>
    -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/exports_msvc.txt
    -DMEMBER_CONVENTION=${member_convention}
    -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)
add_test(NAME morvalt_windows_dll_imports
  COMMAND ${CMAKE_COMMAND} -DMODE=imports -DOBJDUMP=${MORVALT_OBJDUMP}
    -DDLL=$<TARGET_FILE:morvalt>
    -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)

# The Linux side of the file exchange: the same sources built natively.
option(MORVALT_EXCHANGE_TEST
  "Build the library natively too and exchange files with it" ON)
if(MORVALT_EXCHANGE_TEST)
  include(ExternalProject)
  ExternalProject_Add(morvalt_linux_peer
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/linux_peer
    BINARY_DIR ${PROJECT_BINARY_DIR}/linux-peer
    CMAKE_ARGS -DMORVALT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DMORVALT_WERROR=${MORVALT_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(MORVALT_LINUX_PEER
      ${PROJECT_BINARY_DIR}/linux-peer/morvalt_exchange_peer)
endif()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "Wine not found: the Windows test programs are built but "
                  "not run")
  return()
endif()

# A private Wine prefix in the build folder, made once by the first test;
# quiet, with the Western code page and an English locale, whatever the
# machine's own.
set(MORVALT_WINE_ENVIRONMENT
  WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix
  WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=
  LC_ALL=C.UTF-8)
add_test(NAME morvalt_windows_wine_prefix
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot.exe --init)
set_tests_properties(morvalt_windows_wine_prefix PROPERTIES
  FIXTURES_SETUP morvalt_wine_prefix
  TIMEOUT 600)

add_test(NAME morvalt_windows_tests COMMAND morvalt_windows_tests)
add_test(NAME morvalt_windows_api_tests COMMAND morvalt_windows_api_tests)
add_test(NAME morvalt_windows_c_host COMMAND morvalt_c_host)
set(wine_tests morvalt_windows_wine_prefix morvalt_windows_tests
               morvalt_windows_api_tests morvalt_windows_c_host)
if(MORVALT_EXCHANGE_TEST)
  add_test(NAME morvalt_windows_linux_exchange
    COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
      -DWINDOWS_PEER=$<TARGET_FILE:morvalt_exchange_peer>
      -DLINUX_PEER=${MORVALT_LINUX_PEER}
      -DWORK=${PROJECT_BINARY_DIR}/exchange
      -P ${CMAKE_CURRENT_LIST_DIR}/exchange_test.cmake)
  list(APPEND wine_tests morvalt_windows_linux_exchange)
endif()
set_tests_properties(${wine_tests} PROPERTIES
  ENVIRONMENT "${MORVALT_WINE_ENVIRONMENT}")
list(REMOVE_ITEM wine_tests morvalt_windows_wine_prefix)
set_tests_properties(${wine_tests} PROPERTIES
  FIXTURES_REQUIRED morvalt_wine_prefix
  TIMEOUT 600)
