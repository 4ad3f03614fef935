// What the exports of Morvalt.dll do on Windows in particular: letter case in
// paths, files other programs hold, read-only files, refused opens, and an
// allocation failure that gives the failure result instead of an exception.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Another program's handle, as an editor or a scanner holds a file.
class Holder {
 public:
  Holder(const std::string& path, DWORD share)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (holds()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

using WindowsApiTest = ApiTest;

TEST_F(WindowsApiTest, PathsDifferingInLetterCaseShareOneConfiguration) {
  const std::string path = Path("Shared.cfg");
  const unsigned long first = cfgOpenFile(path.c_str(), "pw");
  ASSERT_GT(first, 1ul);
  ASSERT_TRUE(cfgSetValue(first, "S", "K", "value", 0));
  EXPECT_EQ(cfgOpenFile(Upper(path).c_str(), "PW"), 1ul) << "password case";
  const unsigned long second = cfgOpenFile(Upper(path).c_str(), "pw");
  EXPECT_EQ(second, first);
  cfgClose(first);
  EXPECT_STREQ(cfgGetValue(second, "S", "K", "gone"), "value");
  cfgClose(second);
  EXPECT_STREQ(cfgGetValue(second, "S", "K", "gone"), "gone");
}

// Different spellings of one file stay different configurations, yet each
// change reads the file first, so none of them loses another's changes.
TEST_F(WindowsApiTest, OtherSpellingsOfOnePathKeepEachOthersChanges) {
  const std::string dir = dir_.path();
  const std::string spellings[] = {dir + "\\apart.cfg", dir + "/apart.cfg",
                                   dir + "\\.\\apart.cfg"};
  std::vector<unsigned long> handles;
  for (const std::string& spelling : spellings) {
    const unsigned long handle = cfgOpenFile(spelling.c_str(), "");
    ASSERT_GT(handle, 1ul) << spelling;
    for (unsigned long other : handles) EXPECT_NE(handle, other) << spelling;
    handles.push_back(handle);
  }
  ASSERT_TRUE(cfgSetValue(handles[0], "S", "First", "1", 0));
  ASSERT_TRUE(cfgSetValue(handles[2], "S", "Last", "3", 0));
  EXPECT_STREQ(cfgGetValue(handles[2], "S", "First", "none"), "1");
  // Getters read memory: the one that changed nothing has not looked.
  EXPECT_STREQ(cfgGetValue(handles[1], "S", "First", "none"), "none");
  const unsigned long fresh = Reopen("apart.cfg");
  EXPECT_STREQ(cfgGetValue(fresh, "S", "First", "none"), "1");
  EXPECT_STREQ(cfgGetValue(fresh, "S", "Last", "none"), "3");
}

TEST_F(WindowsApiTest, RefusedOpensGiveZeroAndLeaveNothing) {
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  WriteBytes(Path("plain"), "not a folder");
  WriteBytes(Path("short.cfg"), "QRNCFG v2.0" + std::string(18, '\0'));
  WriteBytes(Path("magic.cfg"), "QRNCFG v3.0" + std::string(19, '\0'));
  WriteBytes(Path("case.cfg"), "qrncfg v2.0" + std::string(19, '\0'));
  WriteBytes(Path("locked.cfg"), Bytes("magic.cfg"));
  Holder locker(Path("locked.cfg"), 0);  // shares nothing
  ASSERT_TRUE(locker.holds());
  static const char* const kNames[] = {
      "missing\\x.cfg",  // the folder does not exist
      "plain\\x.cfg",    // a file where the folder should be
      "folder",          // a folder
      "short.cfg",      "magic.cfg", "case.cfg",
      "locked.cfg",    // another program keeps everyone out
      "bad|name.cfg",  // no file name holds '|'
  };
  for (const char* name : kNames) {
    const std::vector<std::string> before = dir_.Names();
    EXPECT_EQ(Open(name), 0ul) << name;
    EXPECT_EQ(Open(name, "pw"), 0ul) << name;
    EXPECT_EQ(dir_.Names(), before) << name;
  }
  locker.Release();
  EXPECT_EQ(Bytes("locked.cfg"), Bytes("magic.cfg"));
  // A device is no configuration file, and reading it must not block.
  EXPECT_EQ(cfgOpenFile("NUL", ""), 0ul);
}

TEST_F(WindowsApiTest, AFileHeldWithoutDeleteSharingIsNotSaved) {
  const unsigned long handle = Open("held.cfg");
  ASSERT_GT(handle, 1ul);
  ASSERT_TRUE(cfgSetValue(handle, "S", "A", "1", 0));
  const std::string before = Bytes("held.cfg");
  {
    Holder holder(Path("held.cfg"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.holds());
    EXPECT_FALSE(cfgSetValue(handle, "S", "B", "2", 0));
    EXPECT_FALSE(cfgSetPassword(handle, "new"));
    holder.Release();
    EXPECT_EQ(Bytes("held.cfg"), before);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"held.cfg"});
  }
  // The records kept both changes; the next save writes them.
  EXPECT_STREQ(cfgGetValue(handle, "S", "B", "none"), "2");
  ASSERT_TRUE(cfgSetValue(handle, "S", "C", "3", 0));
  EXPECT_EQ(Reopen("held.cfg", ""), 1ul);
  const unsigned long reopened = Open("held.cfg", "new");
  ASSERT_GT(reopened, 1ul);
  EXPECT_EQ(Dump(reopened),
            "memo[]\nsection[S] memo[]\n"
            "  key[A] value[1] attribute[0] memo[]\n"
            "  key[B] value[2] attribute[0] memo[]\n"
            "  key[C] value[3] attribute[0] memo[]\n");
}

TEST_F(WindowsApiTest, ReadersThatShareDeleteDoNotBlockSaving) {
  const unsigned long handle = Open("read.cfg");
  ASSERT_GT(handle, 1ul);
  Holder reader(Path("read.cfg"),
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.holds());
  EXPECT_TRUE(cfgSetValue(handle, "S", "K", "saved", 0));
  reader.Release();
  EXPECT_STREQ(cfgGetValue(Reopen("read.cfg"), "S", "K", "none"), "saved");
}

TEST_F(WindowsApiTest, AReadOnlyFileIsNotSaved) {
  const unsigned long handle = Open("read-only.cfg");
  ASSERT_GT(handle, 1ul);
  const std::string before = Bytes("read-only.cfg");
  ASSERT_TRUE(SetFileAttributesA(Path("read-only.cfg").c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(cfgSetValue(handle, "S", "K", "v", 0));
  EXPECT_FALSE(cfgEraseSection(handle, "S"));
  EXPECT_EQ(Bytes("read-only.cfg"), before);
  // Opening it still works: reading needs no write access.
  EXPECT_GT(Reopen("read-only.cfg"), 1ul);
}

// Reserves every free stretch of the address space, so that no allocation
// can succeed until Release. Reserving costs no memory.
class AddressSpaceHog {
 public:
  AddressSpaceHog() { held_.reserve(4096); }
  ~AddressSpaceHog() { Release(); }
  void Take() {
    SIZE_T size = SIZE_T{1} << 31;
    while (size >= 64 * 1024 && held_.size() < held_.capacity()) {
      void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
      if (block != nullptr) {
        held_.push_back(block);
      } else {
        size /= 2;
      }
    }
  }
  void Release() {
    for (void* block : held_) VirtualFree(block, 0, MEM_RELEASE);
    held_.clear();
  }

 private:
  std::vector<void*> held_;
};

// The whole address space can be taken cheaply only in a 32-bit process;
// the guard itself is the same code on both.
TEST_F(WindowsApiTest, AnAllocationFailureGivesTheFailureResult) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "needs a 32-bit address space";
  const unsigned long handle = Open("memory.cfg");
  ASSERT_GT(handle, 1ul);
  ASSERT_TRUE(cfgSetValue(handle, "S", "Small", "small", 0));
  const std::string large(4 << 20, 'x');
  const unsigned long other = Open("large.cfg");
  ASSERT_TRUE(
      cfgSetValue(other, "S", "Large", Incompressible(4 << 20).c_str(), 0));
  cfgClose(other);
  const std::string before = Bytes("memory.cfg");

  // Nothing between Take and Release may allocate: no assertion there.
  AddressSpaceHog hog;
  hog.Take();
  const bool stored = cfgSetValue(handle, "S", "Large", large.c_str(), 0);
  const unsigned long opened = Open("large.cfg");
  const char* small = cfgGetValue(handle, "S", "Small", "fallback");
  hog.Release();

  EXPECT_FALSE(stored);
  EXPECT_EQ(opened, 0ul);
  EXPECT_STREQ(small, "small");
  EXPECT_EQ(Bytes("memory.cfg"), before);
  // Everything works again once memory is back.
  EXPECT_TRUE(cfgSetValue(handle, "S", "Large", large.c_str(), 0));
  EXPECT_GT(Open("large.cfg"), 1ul);
}

}  // namespace
}  // namespace morvalt_test
