// Test helpers: a fresh temporary folder per test, and whole-file bytes.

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

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_TEMP_DIR_H_
