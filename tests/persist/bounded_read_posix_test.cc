// Files are checked before they are read whole: a huge file whose header is
// wrong, or that is longer than its header says, is refused at the first
// open and at a refresh without the memory its length would take; and the
// lock's bounded read, which those reads are made of.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "persist/locked_edit.h"
#include "persist/open.h"
#include "persist/persist_test_util.h"
#include "platform/file_lock.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

constexpr off_t kHugeSize = off_t{1} << 30;  // 1 GiB, all of it a hole
constexpr long kMostKib = 64 * 1024;         // what an open may take

// Writes `head` at the start of a new file at `path` and makes the file
// kHugeSize bytes long without storing the rest.
void WriteHuge(const std::string& path, const std::string& head) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()),
            static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, kHugeSize), 0);
  ::close(fd);
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// Runs `work` in a forked child and returns the child's exit status: 0
// when `work` said yes and its peak of resident memory grew by less than
// kMostKib, 1 when it said no, 2 when it took more memory, 3 when the peak
// cannot be measured. The peak is reset first (clear_refs), so what the
// parent had used does not hide what the child takes.
int InChildWithLittleMemory(const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0 || ::write(fd, "5", 1) != 1) ::_exit(3);
    ::close(fd);
    const long before = StatusKib("VmRSS");
    const bool said_yes = work();
    const long peak = StatusKib("VmHWM");
    if (before < 0 || peak < 0) ::_exit(3);
    if (peak - before >= kMostKib) {
      std::fprintf(stderr, "took %ld KiB\n", peak - before);
      ::_exit(2);
    }
    ::_exit(said_yes ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SaysCorrupt(const Status& status, const std::string& words) {
  if (status.code() == Status::Code::kCorrupt &&
      status.message().find(words) != std::string::npos) {
    return true;
  }
  std::fprintf(stderr, "got %s\n", status.ToString().c_str());
  return false;
}

class BoundedReadTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseAllCfgs(); }

  morvalt_test::TempDir dir_;
  const std::string path_ = dir_.File("huge.cfg");
};

TEST_F(BoundedReadTest, HugeFilesAreRefusedOrCutWithLittleMemory) {
  static const struct {
    const char* what;
    std::string head;
    const char* refusal;  // null: the file opens
  } kCases[] = {
      {"a wrong header", "not a configuration file, 1 GiB of it",
       "bad header magic"},
      {"a version 2.0 file with a huge tail",
       morvalt_test::Version20File(morvalt_test::kSampleText, "pw"),
       "longer than its header says"},
      // Version 1.0 ignores what follows the stream: it is read as far as
      // the header allows, and opens.
      {"a version 1.0 file with a huge tail",
       morvalt_test::Version10File(morvalt_test::kSampleText), nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteHuge(path_, c.head);
    const int result = InChildWithLittleMemory([&] {
      Config* cfg = nullptr;
      const Status status = OpenCfg(path_, "pw", &cfg);
      if (c.refusal != nullptr) return SaysCorrupt(status, c.refusal);
      return status.ok() && cfg->sections.size() == 1;
    });
    if (result == 3) GTEST_SKIP() << "no peak memory to measure here";
    EXPECT_EQ(result, 0);
  }
}

TEST_F(BoundedReadTest, ARefreshRefusesAHugeFileWithLittleMemory) {
  morvalt_test::WriteBytes(
      path_, morvalt_test::Version20File(morvalt_test::kSampleText));
  Config* cfg = nullptr;
  ASSERT_TRUE(OpenCfg(path_, "", &cfg).ok());
  // Another process put a file with the header of a small one and a tail of
  // a gigabyte in its place.
  const std::string other = dir_.File("other.cfg");
  WriteHuge(other, morvalt_test::Version20File("<cfg:mem>x</cfg:mem>"));
  ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
  const int result = InChildWithLittleMemory([&] {
    return SaysCorrupt(RefreshFromFile(*cfg), "longer than its header says");
  });
  if (result == 3) GTEST_SKIP() << "no peak memory to measure here";
  EXPECT_EQ(result, 0);
}

TEST_F(BoundedReadTest, TheLimitIsTheHeadersLengthsAndABlock) {
  const std::string sample =
      morvalt_test::Version20File(morvalt_test::kSampleText);
  static const struct {
    const char* what;
    size_t tail;  // bytes after the body, where the password block goes
    bool opens;
  } kCases[] = {
      {"nothing after the body", 0, true},
      {"a full password block's room, of a valid block", 256, true},
      {"a byte more", 257, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string file = sample;
    if (c.tail > 0) {
      // A password block of "pw" and filling that the reader ignores.
      const std::string block = morvalt_test::ZlibCompress("pw");
      file = morvalt_test::Version20File(morvalt_test::kSampleText, "pw");
      file.append(c.tail - block.size(), '\xAA');
    }
    morvalt_test::WriteBytes(path_, file);
    Config* cfg = nullptr;
    const Status status = OpenCfg(path_, c.tail > 0 ? "pw" : "", &cfg);
    EXPECT_EQ(status.ok(), c.opens) << status.ToString();
    if (!c.opens) {
      EXPECT_TRUE(SaysCorrupt(status, "longer than its header says"));
    }
    ReleaseAllCfgs();
  }
}

TEST_F(BoundedReadTest, TheLocksReadStopsWhereItIsToldAndGoesOn) {
  const std::string bytes = morvalt_test::NoiseBytes(100000, 7);
  morvalt_test::WriteBytes(path_, bytes);
  FileLock lock;
  ASSERT_TRUE(LockFileAt(path_, std::chrono::seconds(5), &lock).ok());
  std::string read;
  ASSERT_TRUE(lock.ReadUpTo(30, &read).ok());
  EXPECT_EQ(read, bytes.substr(0, 30));
  ASSERT_TRUE(lock.ReadUpTo(70000, &read).ok());  // on from byte 30
  EXPECT_EQ(read, bytes.substr(0, 70000));
  ASSERT_TRUE(lock.ReadUpTo(10, &read).ok());  // never cuts what is read
  EXPECT_EQ(read.size(), 70000u);
  ASSERT_TRUE(lock.ReadUpTo(1000000, &read).ok());  // the end comes first
  EXPECT_EQ(read, bytes);
}

}  // namespace
}  // namespace morvalt
