# The Windows test suites, cross-built and run under Wine (each test binary
# as one Wine process), with checks of Morvalt.dll's tables and of files
# exchanged with the Linux build.

#   morvalt_windows_tests      the internal layers, linked from the objects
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

# The layers' own lists of test sources, read as text so that these suites
# follow them without the layers' Linux-only steps.
function(morvalt_layer_tests layer out)
  set(list_file ${PROJECT_SOURCE_DIR}/tests/${layer}/tests.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} text)
  string(REGEX MATCHALL "target_sources\\(morvalt_tests[^)]*\\)" blocks
         "${text}")
  set(sources "")
  foreach(block IN LISTS blocks)
    string(REGEX MATCHALL "[A-Za-z0-9_]+\\.cc" names "${block}")
    foreach(name IN LISTS names)
      list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/${layer}/${name})
    endforeach()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Tests of POSIX behaviour (symbolic links, permission bits, umask, inode
# numbers, case-sensitive names); tests/windows has their Windows
# counterparts.
set(MORVALT_POSIX_ONLY_TESTS
  ${PROJECT_SOURCE_DIR}/tests/platform/file_system_test.cc)

# Cases of POSIX behaviour inside shared test files, left out here; the
# Windows behaviour is tested in tests/windows where it differs.
set(MORVALT_POSIX_ONLY_CASES
  # File names are case-sensitive there.
  RegistryTest.FindOpenCfgComparesPathsExactly
  OpenCloseTest.PathsDifferingInCaseAreDifferentConfigurations
  # Needs a symbolic link (WindowsApiTest has the Windows cases).
  OpenCloseTest.RefusedOpensGiveZeroAndLeaveNothing
  # FileWatch tells a rewrite by a new inode number, which stat() on Windows
  # does not give.
  EditingTest.EraseKey
  EditingTest.EraseMissingKeyStillSaves
  EditingTest.EraseMissingSectionStillSaves
  MemosTest.EveryWriteSavesEvenWithoutChange
  ValuesTest.SettingTheSameValueStillSaves
  ValuesTest.TextsHandedOutMayBePassedBack)
list(JOIN MORVALT_POSIX_ONLY_CASES ":" morvalt_posix_only_filter)

set(internal_sources "")
foreach(layer platform store persist)
  morvalt_layer_tests(${layer} sources)
  list(APPEND internal_sources ${sources})
endforeach()
list(REMOVE_ITEM internal_sources ${MORVALT_POSIX_ONLY_TESTS})
morvalt_layer_tests(api api_sources)
list(REMOVE_ITEM api_sources ${MORVALT_POSIX_ONLY_TESTS})

add_executable(morvalt_windows_tests
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir_windows.cc
  ${PROJECT_SOURCE_DIR}/tests/support/file_bytes.cc
  ${internal_sources}
  ${CMAKE_CURRENT_LIST_DIR}/file_system_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/nocase_windows_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/guard_test.cc)
# Linked like the DLL's own code, and with its exception guard on.
target_compile_definitions(morvalt_windows_tests PRIVATE
  MORVALT_BUILDING MORVALT_CONTAIN_EXCEPTIONS)
target_link_libraries(morvalt_windows_tests PRIVATE
  morvalt_objects morvalt_warnings GTest::gtest_main)

add_executable(morvalt_windows_api_tests
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir_windows.cc
  ${PROJECT_SOURCE_DIR}/tests/support/file_bytes.cc
  ${api_sources}
  ${CMAKE_CURRENT_LIST_DIR}/windows_api_test.cc)
target_link_libraries(morvalt_windows_api_tests PRIVATE
  morvalt ZLIB::ZLIB morvalt_warnings GTest::gtest_main)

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

add_test(NAME morvalt_windows_tests COMMAND morvalt_windows_tests
  --gtest_filter=-${morvalt_posix_only_filter})
add_test(NAME morvalt_windows_api_tests COMMAND morvalt_windows_api_tests
  --gtest_filter=-${morvalt_posix_only_filter})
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
