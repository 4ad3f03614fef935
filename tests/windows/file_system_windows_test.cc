// The Windows file services: the crash-safe replacement (attributes kept,
// read-only, locked and vanished targets, every failed step cleaned up),
// whole-file reads, existence, and paths compared as Windows compares them.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;

// `size` bytes of every value, zero included, that deflate cannot shrink.
std::string Noise(size_t size) {
  std::string bytes;
  // The state must start nonzero: these shifts and xors turn zero into zero for good, and the
  // result would be one repeated byte. With a fixed start, the same size gives the same bytes on
  // every run.
  unsigned state = 2463534242u;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes.push_back(static_cast<char>(state));
  }
  return bytes;
}

// Another program's handle on a file, held until Release or destruction.
class OtherOpener {
 public:
  // Opens an existing file only, so the caller creates it first. `share` is what this handle still
  // allows others: 0 keeps out every other open, and without FILE_SHARE_DELETE nobody can delete
  // or rename the file. A failed open shows in holds().
  OtherOpener(const std::string& path, DWORD share)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherOpener() { Release(); }
  // A copy would close the same handle a second time.
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;

  // CreateFileA reports failure as INVALID_HANDLE_VALUE, not as null.
  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  // May be called again: the handle is reset after closing, so the destructor finds nothing left
  // to close. Nothing guards handle_ between threads, so after ReleaseLater call Join before this
  // or the destructor.
  void Release() {
    if (holds()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  // Lets go after `ms` milliseconds, from another thread.
  void ReleaseLater(DWORD ms) {
    // Set before the thread starts, because Later reads it from there.
    delay_ = ms;
    thread_ = CreateThread(nullptr, 0, &OtherOpener::Later, this, 0, nullptr);
  }
  // Waits until the thread has released the file, then closes the thread's handle. Does nothing if
  // no thread was started or it was already joined.
  void Join() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
  }

 private:
  // Static with a void pointer, as CreateThread requires; `self` is the opener passed by
  // ReleaseLater, which must outlive the thread.
  static DWORD WINAPI Later(void* self) {
    OtherOpener* opener = static_cast<OtherOpener*>(self);
    Sleep(opener->delay_);
    opener->Release();
    return 0;
  }

  HANDLE handle_;
  HANDLE thread_ = nullptr;
  DWORD delay_ = 0;
};

// Googletest builds a new fixture for each test, so each starts in its own folder, and a full
// comparison of Names() shows any temporary file left behind.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // Backslashes, as Windows hosts write paths.
  std::string File(const std::string& name) const {
    return dir_.path() + "\\" + name;
  }
  std::vector<std::string> Names() const { return dir_.Names(); }

  TempDir dir_;
};

TEST_F(WindowsFileSystemTest, ReplaceWritesEveryByteAndLeavesNothingElse) {
  // The sizes cover an empty file and one of 3 << 20 = 3145728 bytes. For old.cfg the 30 new bytes
  // are one fewer than the 31 already there, so writing over the old file without cutting it would
  // leave a last byte that the comparison catches.
  static const struct {
    const char* name;
    bool exists_before;
    size_t size;
  } kCases[] = {
      {"new-empty.cfg", false, 0},
      {"new.cfg", false, 100},
      {"old.cfg", true, 30},
      {"large.cfg", true, 3 << 20},
  };
  for (const auto& c : kCases) {
    const std::string path = File(c.name);
    if (c.exists_before) WriteBytes(path, "the old content, to be replaced");
    const std::string data = Noise(c.size);
    Status status = ReplaceFileContents(path, data);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(ReadBytes(path), data) << c.name;
    EXPECT_EQ(Names(), std::vector<std::string>{c.name}) << c.name;
    // Removed so that the next round can again expect its own file as the only name.
    DeleteFileA(path.c_str());
  }
}

TEST_F(WindowsFileSystemTest, ForwardSlashesAndRelativeNamesWork) {
  const std::string path = dir_.path() + "/forward.cfg";
  ASSERT_TRUE(ReplaceFileContents(path, "one").ok());
  ASSERT_TRUE(ReplaceFileContents(path, "two").ok());
  EXPECT_EQ(ReadBytes(path), "two");

  char previous[MAX_PATH + 1];
  ASSERT_NE(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
  Status status = ReplaceFileContents("bare.cfg", "bare");
  // Restored before the assertion, which returns from the test on failure. The working directory
  // belongs to the whole process, so later tests would otherwise run in this folder, and Windows
  // does not remove a folder that is some process's current one.
  SetCurrentDirectoryA(previous);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(File("bare.cfg")), "bare");
  EXPECT_EQ(Names(), (std::vector<std::string>{"bare.cfg", "forward.cfg"}));
}

TEST_F(WindowsFileSystemTest, ReplacedFileKeepsItsAttributes) {
  const std::string path = File("hidden.cfg");
  WriteBytes(path, "old");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Read back because setting the attribute can succeed on a file system that does not store it;
  // the check below would then fail for no fault of the replacement.
  if ((GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
    GTEST_SKIP() << "this file system does not keep the hidden attribute";
  }
  Status status = ReplaceFileContents(path, "new");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(path), "new");
  // The replacement puts a new file under the name, so the attribute survives only if it is
  // carried over from the old one.
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Names(), std::vector<std::string>{"hidden.cfg"});
}

TEST_F(WindowsFileSystemTest, ReadOnlyFileIsRefusedAndKept) {
  const std::string path = File("read-only.cfg");
  WriteBytes(path, "old");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  Status status = ReplaceFileContents(path, "new");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  EXPECT_NE(status.message().find("read-only"), std::string::npos)
      << status.message();
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"read-only.cfg"});
}

// A save modelled on another file writes over an existing target and a new
// one alike; a model that is missing or a folder, and a read-only target,
// fail and leave everything as it was.
TEST_F(WindowsFileSystemTest, ASaveLikeAModelWritesOnlyWhereItMay) {
  WriteBytes(File("model.cfg"), "model");
  WriteBytes(File("old.cfg"), "old");
  ASSERT_TRUE(CreateDirectoryA(File("folder").c_str(), nullptr));
  FileIdentity model;
  ASSERT_TRUE(IdentityOf(File("model.cfg"), &model).ok());
  // Each target receives its own name as content, which lets the refusal cases below use c.target
  // as the expected content too. old.cfg exists at this point and new.cfg does not.
  for (const char* target : {"old.cfg", "new.cfg"}) {
    Status status = ReplaceFileContentsLike(File(target), File("model.cfg"),
                                            target, &model);
    ASSERT_TRUE(status.ok()) << target << ": " << status.message();
    EXPECT_EQ(ReadBytes(File(target)), target);
  }
  EXPECT_EQ(ReadBytes(File("model.cfg")), "model");
  // Only now, since the loop above still had to write old.cfg. From here it is the read-only
  // target of the last refused case.
  ASSERT_TRUE(
      SetFileAttributesA(File("old.cfg").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<std::string> before = Names();
  static const struct {
    const char* target;
    const char* model;
    const char* said;
  } kRefused[] = {
      {"new.cfg", "missing.cfg", "missing.cfg"},
      {"new.cfg", "folder", "folder"},
      {"old.cfg", "model.cfg", "read-only"},
  };
  for (const auto& c : kRefused) {
    // No identity is passed here, so each refusal has to come from the model or the target itself,
    // not from a mismatch.
    Status status = ReplaceFileContentsLike(File(c.target), File(c.model),
                                            "refused", nullptr);
    EXPECT_FALSE(status.ok()) << c.model;
    EXPECT_NE(status.message().find(c.said), std::string::npos)
        << status.message();
    EXPECT_EQ(ReadBytes(File(c.target)), c.target);
    EXPECT_EQ(Names(), before) << c.model;
  }
  SetFileAttributesA(File("old.cfg").c_str(), FILE_ATTRIBUTE_NORMAL);
  // Another file put at the model's name since its identity was taken.
  WriteBytes(File("swapped.cfg"), "swapped");
  // The name model.cfg stays, but another file now stands behind it, while `model` still holds the
  // identity of the first one.
  ASSERT_TRUE(MoveFileExA(File("swapped.cfg").c_str(),
                          File("model.cfg").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  Status changed = ReplaceFileContentsLike(File("new.cfg"), File("model.cfg"),
                                           "refused", &model);
  EXPECT_FALSE(changed.ok());
  EXPECT_NE(changed.message().find("changed while it was being read"),
            std::string::npos)
      << changed.message();
  EXPECT_EQ(ReadBytes(File("new.cfg")), "new.cfg");
}

// Another program holding the file open decides, by its sharing, whether it
// can be replaced; one that keeps it from being deleted makes the save fail
// after the retries, and nothing is lost or left behind.
TEST_F(WindowsFileSystemTest, OtherOpenersSharingDecidesTheReplace) {
  // The shares grow row by row, and only the last one adds FILE_SHARE_DELETE. Sharing reads and
  // writes is not enough, because replacing a file takes its old version away from the name.
  static const struct {
    DWORD share;
    bool replaced;
  } kCases[] = {
      {0, false},
      {FILE_SHARE_READ, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  for (const auto& c : kCases) {
    const std::string path = File("held.cfg");
    WriteBytes(path, "old");
    OtherOpener other(path, c.share);
    ASSERT_TRUE(other.holds()) << c.share;
    Status status = ReplaceFileContents(path, "new");
    // Released before the checks: with share 0 the test's own ReadBytes could not open the file
    // either.
    other.Release();
    EXPECT_EQ(status.ok(), c.replaced) << c.share << ": " << status.message();
    EXPECT_EQ(ReadBytes(path), c.replaced ? "new" : "old") << c.share;
    EXPECT_EQ(Names(), std::vector<std::string>{"held.cfg"}) << c.share;
    DeleteFileA(path.c_str());
  }
}

TEST_F(WindowsFileSystemTest, AnOpenerThatLetsGoSoonIsWaitedFor) {
  const std::string path = File("scanned.cfg");
  WriteBytes(path, "old");
  // FILE_SHARE_READ alone makes the save fail in the table of the test above when it is held
  // throughout, so success here shows that the save tried again after the release.
  OtherOpener scanner(path, FILE_SHARE_READ);
  ASSERT_TRUE(scanner.holds());
  scanner.ReleaseLater(100);
  Status status = ReplaceFileContents(path, "new");
  // Joined before the assertions, as a failing one would leave the test and destroy `scanner`
  // while its thread still uses it.
  scanner.Join();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"scanned.cfg"});
}

TEST_F(WindowsFileSystemTest, ReplaceFailsWhereNoFileCanBe) {
  CreateDirectoryA(File("folder").c_str(), nullptr);
  // The hex escape in the last name ends at the n, which is no hex digit. A name going on with a
  // to f or a digit would be drawn into the escape.
  static const char* const kPaths[] = {
      "missing\\file.cfg",  // the folder does not exist
      "folder",             // a folder is in the way
      "bad\x01name.cfg",    // no file name holds a control character
  };
  for (const char* name : kPaths) {
    Status status = ReplaceFileContents(File(name), "must not land");
    EXPECT_FALSE(status.ok()) << name;
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"}) << name;
  }
}

// Every step of a replacement failing in turn: the old file stays as it was
// and the temporary file goes.
TEST_F(WindowsFileSystemTest, EachFailedStepKeepsTheOldFile) {
  const std::string path = File("steps.cfg");
  WriteBytes(path, "old");
  // A default fault lets every step pass, as the next line asserts, and disarming returns the
  // steps that ran.
  ArmFileFault(FileFault{});
  ASSERT_TRUE(ReplaceFileContents(path, "counted").ok());
  const std::vector<FileOp> steps = DisarmFileFault();
  // The order is what makes a crash harmless: the data is synced and the file closed before the
  // rename, so the name never leads to content not yet written out. kChmod is there because the
  // target already exists.
  EXPECT_EQ(steps, (std::vector<FileOp>{FileOp::kCreate, FileOp::kWrite,
                                        FileOp::kChmod, FileOp::kSync,
                                        FileOp::kClose, FileOp::kRename}));
  // The counting run replaced the content, so the old one is put back for the comparisons in the
  // loop. No round needs to restore it again, since each failed save must leave it alone.
  WriteBytes(path, "old");
  for (size_t nth = 1; nth <= steps.size(); ++nth) {
    FileFault fault;
    // Steps count from 1 and the vector from 0: nth = 3 fails steps[2], which is kChmod.
    fault.nth = static_cast<int>(nth);
    fault.error = EIO;
    ArmFileFault(fault);
    Status status = ReplaceFileContents(path, "new");
    DisarmFileFault();
    const char* step = FileOpName(steps[nth - 1]);
    EXPECT_FALSE(status.ok()) << step;
    EXPECT_EQ(ReadBytes(path), "old") << step;
    EXPECT_EQ(Names(), std::vector<std::string>{"steps.cfg"}) << step;
  }
}

// Without an old file there are no attributes to carry over, so kChmod drops out and five steps
// remain of the six.
TEST_F(WindowsFileSystemTest, ANewFileNeedsNoAttributeStep) {
  ArmFileFault(FileFault{});
  ASSERT_TRUE(ReplaceFileContents(File("fresh.cfg"), "fresh").ok());
  EXPECT_EQ(DisarmFileFault(),
            (std::vector<FileOp>{FileOp::kCreate, FileOp::kWrite, FileOp::kSync,
                                 FileOp::kClose, FileOp::kRename}));
}

TEST_F(WindowsFileSystemTest, ReadWholeFileReadsEveryByte) {
  // An empty file has to read successfully, and 65537 is one byte more than 64 KiB, so a reader
  // working in blocks of that size needs a second one.
  static const size_t kSizes[] = {0, 1, 4096, 65537, 3 << 20};
  for (size_t size : kSizes) {
    const std::string path = File("read.cfg");
    const std::string data = Noise(size);
    WriteBytes(path, data);
    // Starts filled so that a read which appends, or leaves the string alone for an empty file,
    // fails the comparison.
    std::string read = "stale";
    Status status = ReadWholeFile(path, &read);
    ASSERT_TRUE(status.ok()) << size << ": " << status.message();
    EXPECT_EQ(read, data) << size;
  }
}

TEST_F(WindowsFileSystemTest, ReadWholeFileSharesWithAWriter) {
  const std::string path = File("written.cfg");
  WriteBytes(path, "being written");
  // While this handle may write, another open succeeds only if it shares writing itself, so the
  // read below fails if ReadWholeFile offers less.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string read;
  Status status = ReadWholeFile(path, &read);
  // Closed before the assertion, whose early return would leave the handle open.
  CloseHandle(writer);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read, "being written");
}

TEST_F(WindowsFileSystemTest, ReadWholeFileFailsWithAnEmptyResult) {
  CreateDirectoryA(File("folder").c_str(), nullptr);
  // NUL is the Windows null device, which can be opened and gives no bytes; it must be an error,
  // not an empty file.
  const std::string kPaths[] = {File("missing.cfg"), File("folder"), "NUL"};
  for (const std::string& path : kPaths) {
    std::string contents = "stale";
    Status status = ReadWholeFile(path, &contents);
    EXPECT_FALSE(status.ok()) << path;
    EXPECT_EQ(status.code(), Status::Code::kIoError) << path;
    EXPECT_TRUE(contents.empty()) << path;
  }
}

TEST_F(WindowsFileSystemTest, PathExistsForAnythingUnderThePath) {
  WriteBytes(File("file.cfg"), "x");
  CreateDirectoryA(File("folder").c_str(), nullptr);
  static const struct {
    const char* name;
    bool exists;
  } kCases[] = {
      {"file.cfg", true},
      {"FILE.CFG", true},  // Windows names are
                           // case-insensitive
      {"folder", true},
      {"missing.cfg", false},
      {"missing\\file.cfg", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PathExists(File(c.name)), c.exists) << c.name;
  }
  EXPECT_FALSE(PathExists(""));
}

TEST(WindowsSamePath, ComparesWithoutLetterCaseButByTheLetter) {
  // Only the text of the paths counts and no file is created. Names that Windows would open as the
  // same file still differ here, such as a slash for a backslash or a trailing space.
  static const struct {
    const char* a;
    const char* b;
    bool same;
  } kCases[] = {
      {"C:\\Cfg\\App.cfg", "c:\\cfg\\APP.CFG", true},
      {"app.cfg", "App.Cfg", true},
      {"\xC4pfel.cfg", "\xE4PFEL.CFG", true},  // Windows-1252 letters
      {"app.cfg", ".\\app.cfg", false},        // other spellings stay apart
      {"dir\\app.cfg", "dir/app.cfg", false},
      {"dir\\app.cfg", "dir\\\\app.cfg", false},
      {"app.cfg", "app.cfg ", false},
      {"app.cfg", "app.cfh", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
    // Asked both ways round, since the answer must not depend on the order of the arguments.
    EXPECT_EQ(SamePath(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace morvalt
