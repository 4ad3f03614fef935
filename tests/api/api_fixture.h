// The fixture of the export tests: a fresh folder per test, every
// configuration closed afterwards, and helpers that see a file and a walk the
// way a host does.

#ifndef MORVALT_TESTS_API_API_FIXTURE_H_
#define MORVALT_TESTS_API_API_FIXTURE_H_

#include <gtest/gtest.h>
#include <morvalt.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {

// The one text every reader returns when it has nothing to return.
inline const char* StaticEmptyText() { return cfgGetMemo(0); }

// What a file is now, to tell a call that wrote it from one that did not.
// Every save puts a new file in place of the old one, so a rewrite shows as a
// new inode even when the bytes come out the same.
class FileWatch {
 public:
  explicit FileWatch(std::string path);
  // Still the same file with the same bytes (or still missing).
  bool Untouched() const;
  // Replaced (or created) since the watch began.
  bool Rewritten() const;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string path_;
  bool exists_;
  ino_t inode_;
  std::string bytes_;
};

struct KeyEntry {
  std::string name;
  std::string value;
  int attribute;
};

// Section names in walk order.
std::vector<std::string> SectionNames(unsigned long handle);
// Keys of `section` in walk order, with what cfgFindNextKey delivers.
std::vector<KeyEntry> Keys(unsigned long handle, const char* section);

// Everything a host can see of a configuration, as one text, to compare the
// records before and after a call.
std::string Dump(unsigned long handle);

// `size` bytes without a zero that deflate cannot shrink.
std::string Incompressible(size_t size);

class ApiTest : public ::testing::Test {
 protected:
  void TearDown() override { cfgCloseAll(); }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  unsigned long Open(const std::string& name, const char* password = "") {
    return cfgOpenFile(Path(name).c_str(), password);
  }
  std::string Bytes(const std::string& name) const {
    return ReadBytes(Path(name));
  }
  FileWatch Watch(const std::string& name) const {
    return FileWatch(Path(name));
  }
  // Closes every reference and opens the file again from disk.
  unsigned long Reopen(const std::string& name, const char* password = "") {
    cfgCloseAll();
    return Open(name, password);
  }

  TempDir dir_;
};

// A test that starts with one configuration open, handle h_: `file` in the
// test's folder, opened with `password`, and given its records by Fill().
class OpenedCfgTest : public ApiTest {
 protected:
  explicit OpenedCfgTest(std::string file = "c.cfg", std::string password = "")
      : file_(std::move(file)), password_(std::move(password)) {}

  void SetUp() override {
    h_ = Open(file_, password_.c_str());
    ASSERT_GT(h_, 1u);
    Fill();
  }
  // The fixture's records, set after the open has succeeded.
  virtual void Fill() {}

  unsigned long h_ = 0;

 private:
  std::string file_;
  std::string password_;
};

// Why the cases that see a save by its file's new inode number skip on
// Windows.
inline constexpr char kNeedsInodeNumbers[] =
    "FileWatch tells a rewrite by a new inode number, which stat() on "
    "Windows does not give";

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_API_API_FIXTURE_H_
