// A fresh temporary folder per test, removed with everything in it.

#ifndef MORVALT_TESTS_SUPPORT_TEMP_DIR_H_
#define MORVALT_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace morvalt_test {

// A folder that exists for the life of the object and is removed with
// everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted (to see that no temporary file is left).
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_TEMP_DIR_H_
