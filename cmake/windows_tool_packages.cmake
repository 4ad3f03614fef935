# CLI11 and nlohmann-json for a MinGW-w64 cross build of the tool. Both are
# header-only, so the build machine's packages serve; but the toolchain
# looks for packages inside the target's root alone, and their targets name
# the machine's whole /usr/include, whose C headers must not come before
# the target's. So the packages are found outside the root (checking their
# versions) and their targets then point to a folder holding links to
# their two header folders alone. Included from tools/CMakeLists.txt.

find_package(CLI11 REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)
find_package(nlohmann_json 3 REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)
find_path(MORVALT_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
find_path(MORVALT_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(morvalt_header_only ${PROJECT_BINARY_DIR}/header-only-packages)
file(MAKE_DIRECTORY ${morvalt_header_only})
foreach(entry "CLI=${MORVALT_CLI11_INCLUDE_DIR}"
              "nlohmann=${MORVALT_NLOHMANN_JSON_INCLUDE_DIR}")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 include_dir)
  if(NOT EXISTS ${morvalt_header_only}/${folder})
    file(CREATE_LINK ${include_dir}/${folder} ${morvalt_header_only}/${folder}
         SYMBOLIC)
  endif()
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${morvalt_header_only})
endforeach()
