# The Windows test suites, cross-built and run under Wine (each test binary
# as one Wine process, which may start copies of itself), with checks of
# Morvalt.dll's tables and of files exchanged with the Linux build.

#   morvalt_windows_tests      the internal layers, linked from the objects,
#                              and several processes on one file (this
#                              program started again as the other ones)
#   morvalt_nocase_windows_tests  names folded by the ANSI code page, run
#                              under code pages 1251, 1250 and 1252
#   morvalt_windows_api_tests  the exports, through Morvalt.dll's decorated
#                              names (its import library, cmake/windows_dll.cmake)
#   morvalt_c_host             a C host that finds the exports itself
#   morvalt_exchange_peer      writes and reads files for the exchange with
#                              the Linux build of the same sources
#   msabi_host.exe             a host of the Microsoft ABI, built by clang
#                              and lld-link against Morvalt.lib, no MinGW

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

# Each binary runs as one test under Wine (cmake/morvalt_add_gtest.cmake),
# once the Wine prefix is made (below).
morvalt_add_gtest(morvalt_windows_tests
  SOURCES ${internal_sources}
          ${CMAKE_CURRENT_LIST_DIR}/file_system_windows_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/file_lock_windows_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/concurrency_windows_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/guard_test.cc
  LABELS windows internal
  LINK morvalt_objects)
# Name folding by the ANSI code page, run once per code page (below).
morvalt_add_gtest(morvalt_nocase_windows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nocase_windows_test.cc
  LABELS windows nocase
  LINK morvalt_objects user32
  NO_TEST)
# Linked like the DLL's own code.
foreach(target morvalt_windows_tests morvalt_nocase_windows_tests)
  target_compile_definitions(${target} PRIVATE MORVALT_BUILDING)
endforeach()

# Power cuts: the states the models allow after each writing export, built
# from a recording of the Windows file services, so Wine's own disk
# behaviour does not matter (tests/reliability).
set(crash_sources ${PROJECT_SOURCE_DIR}/tests/reliability)
morvalt_add_gtest(morvalt_crash_states_windows_tests
  SOURCES ${crash_sources}/api_model.cc
          ${crash_sources}/cfg_state.cc
          ${crash_sources}/crash_states.cc
          ${crash_sources}/crash_check.cc
          ${crash_sources}/crash_fixture.cc
          ${crash_sources}/crash_states_test.cc
  LABELS windows reliability
  LINK morvalt_objects)
target_compile_definitions(morvalt_crash_states_windows_tests PRIVATE
  MORVALT_BUILDING)

morvalt_add_gtest(morvalt_windows_api_tests
  SOURCES ${api_sources} ${CMAKE_CURRENT_LIST_DIR}/windows_api_test.cc
  LABELS windows api
  LINK Morvalt::morvalt)

add_executable(morvalt_c_host ${CMAKE_CURRENT_LIST_DIR}/c_host.c)
target_link_libraries(morvalt_c_host PRIVATE morvalt_warnings)
# For morvalt_ext.h's kinds of error; the host finds the functions itself.
target_include_directories(morvalt_c_host PRIVATE ${PROJECT_SOURCE_DIR}/include)

add_executable(morvalt_exchange_peer ${CMAKE_CURRENT_LIST_DIR}/exchange_peer.cc)
target_compile_features(morvalt_exchange_peer PRIVATE cxx_std_17)
target_link_libraries(morvalt_exchange_peer PRIVATE Morvalt::morvalt
                      morvalt_warnings)

foreach(target morvalt_windows_tests morvalt_nocase_windows_tests
               morvalt_crash_states_windows_tests
               morvalt_windows_api_tests morvalt_c_host morvalt_exchange_peer)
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
    -DDLL=$<TARGET_FILE:morvalt> -DSYMBOLS=${MORVALT_DLL_DEBUG_FILE}
    -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/exports_msvc.txt
    -DMEMBER_CONVENTION=${member_convention}
    -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)
add_test(NAME morvalt_windows_dll_imports
  COMMAND ${CMAKE_COMMAND} -DMODE=imports -DOBJDUMP=${MORVALT_OBJDUMP}
    -DDLL=$<TARGET_FILE:morvalt>
    -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)

# The DLL as shipped: its version resource, the hardening flags, and its
# debug information beside it (cmake/windows_version.cmake,
# cmake/windows_shipped.cmake).
find_program(MORVALT_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
foreach(mode version hardening lean)
  add_test(NAME morvalt_windows_dll_${mode}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DREADOBJ=${MORVALT_READOBJ}
      -DOBJDUMP=${MORVALT_OBJDUMP} -DDLL=$<TARGET_FILE:morvalt>
      -DDEBUG_FILE=${MORVALT_DLL_DEBUG_FILE}
      -DDEBUG_INFO=$<CONFIG:Debug,RelWithDebInfo> -DVERSION=${PROJECT_VERSION}
      -DARCH=${MORVALT_WINDOWS_ARCH}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_shipped_dll.cmake)
endforeach()

# Hosts of the Microsoft ABI, built by clang and lld-link, no MinGW: the
# header under each default calling convention a host may pick, and a
# freestanding host linked against Morvalt.lib (run under Wine below).
# Debian's clang, lld and llvm install the unsuffixed names, their -14
# packages only the suffixed ones; clang in cl mode stands for clang-cl.
find_program(MORVALT_CLANG NAMES clang clang-14 REQUIRED)
find_program(MORVALT_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(MORVALT_LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
add_test(NAME morvalt_windows_header_conventions
  COMMAND ${CMAKE_COMMAND} -DCLANG=${MORVALT_CLANG} -DNM=${MORVALT_LLVM_NM}
    -DREADOBJ=${MORVALT_READOBJ} -DARCH=${MORVALT_WINDOWS_ARCH}
    -DDLL=$<TARGET_FILE:morvalt>
    -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/convention_check.cc
    -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/include
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/conventions
    -P ${CMAKE_CURRENT_LIST_DIR}/check_conventions.cmake)

set(msabi_host_arguments
  -DCLANG=${MORVALT_CLANG} -DLLD_LINK=${MORVALT_LLD_LINK}
  -DDLLTOOL=${MORVALT_LLVM_DLLTOOL} -DARCH=${MORVALT_WINDOWS_ARCH}
  -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/msabi_host.cc
  -DKERNEL32_DEF=${CMAKE_CURRENT_LIST_DIR}/msabi_kernel32.def)
# Beside Morvalt.dll (made in the top build folder), like the other test
# programs.
set(MORVALT_MSABI_HOST ${PROJECT_BINARY_DIR}/msabi_host.exe)
add_custom_command(OUTPUT ${MORVALT_MSABI_HOST}
  COMMAND ${CMAKE_COMMAND} ${msabi_host_arguments}
    -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/include
    -DMORVALT_LIB=${MORVALT_MSVC_IMPORT_LIB}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/msabi_host
    -DOUTPUT=${MORVALT_MSABI_HOST}
    -P ${CMAKE_CURRENT_LIST_DIR}/build_msabi_host.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/msabi_host.cc
          ${CMAKE_CURRENT_LIST_DIR}/msabi_kernel32.def
          ${CMAKE_CURRENT_LIST_DIR}/build_msabi_host.cmake
          ${PROJECT_SOURCE_DIR}/include/morvalt.h
          ${PROJECT_SOURCE_DIR}/include/morvalt_ext.h ${MORVALT_MSVC_IMPORT_LIB}
  COMMENT "Building the clang host of the Microsoft ABI against Morvalt.lib"
  VERBATIM)
add_custom_target(morvalt_msabi_host ALL DEPENDS ${MORVALT_MSABI_HOST})
add_dependencies(morvalt_msabi_host morvalt_msvc_import_lib)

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

add_test(NAME morvalt_windows_c_host COMMAND morvalt_c_host)
add_test(NAME morvalt_windows_msabi_host
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${MORVALT_MSABI_HOST})
# The package made, unpacked, and the clang host linked against it.
add_test(NAME morvalt_windows_package
  COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
    -DCONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake
    -DDLL=$<TARGET_FILE:morvalt> -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/package ${msabi_host_arguments}
    -DBUILD_HOST=${CMAKE_CURRENT_LIST_DIR}/build_msabi_host.cmake
    -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)
set(wine_tests morvalt_windows_wine_prefix morvalt_windows_tests
               morvalt_crash_states_windows_tests
               morvalt_windows_api_tests morvalt_windows_c_host
               morvalt_windows_msabi_host morvalt_windows_package)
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
# Wine takes the ANSI code page from the locale, which .ci/run generates.
set(nocase_environment ${MORVALT_WINE_ENVIRONMENT})
list(FILTER nocase_environment EXCLUDE REGEX "^LC_ALL=")
set(nocase_code_pages 1251 1250 1252)
set(nocase_locales ru_RU.UTF-8 pl_PL.UTF-8 en_US.UTF-8)
foreach(code_page locale IN ZIP_LISTS nocase_code_pages nocase_locales)
  add_test(NAME morvalt_windows_nocase_${code_page}
    COMMAND morvalt_nocase_windows_tests)
  set_tests_properties(morvalt_windows_nocase_${code_page} PROPERTIES
    LABELS "windows;nocase"
    ENVIRONMENT "${nocase_environment};LANG=${locale};LC_ALL=${locale};MORVALT_EXPECTED_CODE_PAGE=${code_page}")
  list(APPEND wine_tests morvalt_windows_nocase_${code_page})
endforeach()
list(REMOVE_ITEM wine_tests morvalt_windows_wine_prefix)
set_tests_properties(${wine_tests} PROPERTIES
  FIXTURES_REQUIRED morvalt_wine_prefix
  TIMEOUT 600)

# The tool's tests against morvalt.exe (tests/tool/windows_tests.cmake).
include(${PROJECT_SOURCE_DIR}/tests/tool/windows_tests.cmake)
# The editor's UI tests against MorvaltEdit.exe (tests/editor/tests.cmake).
include(${PROJECT_SOURCE_DIR}/tests/editor/tests.cmake)
