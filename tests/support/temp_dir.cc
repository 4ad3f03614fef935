// The part of the temporary folders that is the same on every operating
// system: their listing. temp_dir_posix.cc and temp_dir_windows.cc make and
// remove them.

#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>

namespace morvalt_test {

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvalt_test
