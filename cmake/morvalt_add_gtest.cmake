# morvalt_add_gtest(): one GoogleTest executable and its ctest tests, each
# test carrying the executable's labels, so that a preset can choose suites
# by label. Used by every test binary of the POSIX and the Windows build.
include_guard(GLOBAL)
include(GoogleTest)

# morvalt_add_gtest(NAME
#                   SOURCES source...
#                   LABELS label...
#                   [LINK target...]
#                   [TEST_PREFIX prefix]
#                   [NO_TEST])
#
# Builds NAME from SOURCES as C++17, linked with LINK, the tests' helpers,
# the warnings and gtest_main. In a native build every case becomes a ctest
# test of its own (named TEST_PREFIX + suite.case). In a cross build the
# binary runs under the emulator as one test named NAME: one Wine process
# for the whole binary costs far less than one per case, and the binary may
# start copies of itself. NO_TEST leaves the running to the caller (a
# binary run several times under different settings).
function(morvalt_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_TEST" "TEST_PREFIX"
                        "SOURCES;LABELS;LINK")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "morvalt_add_gtest(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES OR NOT arg_LABELS)
    message(FATAL_ERROR "morvalt_add_gtest(${name}) needs SOURCES and LABELS")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_compile_features(${name} PRIVATE cxx_std_17)
  target_link_libraries(${name} PRIVATE ${arg_LINK} morvalt_test_support
                        morvalt_warnings GTest::gtest_main)
  if(arg_NO_TEST)
    return()
  endif()

  if(CMAKE_CROSSCOMPILING)
    # Without an emulator the binary is built but not run.
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    endif()
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${arg_TEST_PREFIX}"
                         TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
    # Labelled after discovery, by a file ctest reads next: given to
    # gtest_discover_tests as a property, a second label would be read as
    # the name of another property.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "if(DEFINED ${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS}\n"
         "    PROPERTIES LABELS [==[${arg_LABELS}]==])\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
