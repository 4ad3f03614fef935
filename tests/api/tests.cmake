# Tests of the exports, through the public header only, for the POSIX and
# the Windows build alike; files named *_posix_test.cc are left out of the
# Windows build.
set(MORVALT_API_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/api_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/open_close_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/values_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/memos_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/enumeration_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/editing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/invalid_input_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/failed_save_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/cpp_api_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/ext_error_test.cc
)

# The rest is the POSIX build's own.
if(WIN32)
  return()
endif()

# The edits of morvalt_ext.h and Config::Edit with the library's fault seam
# armed, which a test reaches only through the objects, not through the DLL.
list(APPEND MORVALT_API_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/ext_edit_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/cpp_edit_test.cc)

# The shared library defines exactly the 24 exports, by signature, and the
# morvalt_ C functions.
find_program(MORVALT_NM NAMES ${CMAKE_NM} nm REQUIRED)
add_test(NAME morvalt_exported_symbols
  COMMAND ${CMAKE_COMMAND}
    -DNM=${MORVALT_NM}
    -DLIBRARY=$<TARGET_FILE:morvalt>
    -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/exports.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

# The public header compiles as C++98 under -pedantic -Werror; part of the
# default build, so a header that needs a newer standard breaks the build.
add_library(morvalt_header_cxx98 OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/header_cxx98_check.cc)
set_target_properties(morvalt_header_cxx98 PROPERTIES
  CXX_STANDARD 98
  CXX_STANDARD_REQUIRED ON
  CXX_EXTENSIONS OFF)
target_include_directories(morvalt_header_cxx98 PRIVATE
  ${PROJECT_SOURCE_DIR}/include)
target_compile_options(morvalt_header_cxx98 PRIVATE
  -Wall -Wextra -pedantic -Werror)

# morvalt_ext.h compiles as C89 and as C++98, and morvalt.hpp with clang
# where it is installed: hosts build them with other compilers and standards.
find_program(MORVALT_C89_CC NAMES gcc cc)
if(MORVALT_C89_CC)
  add_test(NAME morvalt_ext_header_c89
    COMMAND ${MORVALT_C89_CC} -std=c89 -pedantic -Wall -Wextra -Werror
      -fsyntax-only -I${PROJECT_SOURCE_DIR}/include
      ${CMAKE_CURRENT_LIST_DIR}/ext_header_check.c)
endif()
add_test(NAME morvalt_ext_header_cxx98
  COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++98 -pedantic -Wall -Wextra
    -Werror -fsyntax-only -I${PROJECT_SOURCE_DIR}/include
    ${CMAKE_CURRENT_LIST_DIR}/ext_header_check.c)
find_program(MORVALT_CLANGXX NAMES clang++)
if(MORVALT_CLANGXX)
  add_test(NAME morvalt_hpp_clang
    COMMAND ${MORVALT_CLANGXX} -std=c++17 -Wall -Wextra -pedantic -Werror
      -fsyntax-only -I${PROJECT_SOURCE_DIR}/include
      ${CMAKE_CURRENT_LIST_DIR}/hpp_clang_check.cc)
endif()
