// Temporary folders for the tests on POSIX systems (temp_dir_windows.cc is
// the Windows version).

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace morvalt_test {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "morvalt-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have left a folder without write permission.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvalt_test
