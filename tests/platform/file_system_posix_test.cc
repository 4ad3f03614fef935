// The POSIX file services: crash-safe replacement of a file (permissions,
// symbolic links, no temporary file left, failures that touch nothing),
// whole-file reads, existence and path comparison.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;
namespace fs = std::filesystem;

// Sets the umask for one scope.
class ScopedUmask {
 public:
  // umask() sets the new mask and returns the one before it, which is all the destructor needs.
  // The mask belongs to the whole process, so it affects every file made while the object lives.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Follows links, so a link gives the mode of its target. A failed stat gives 0, which looks the
// same as a file of mode 0000. The mask drops the file type and keeps the permission, set-id and
// sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// lstat looks at the link itself, so a link whose target is missing still counts.
bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A target
  // longer than the buffer would be cut off silently.
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

// Everything under `root`: each entry's kind, mode and content (or link
// target), so a failed operation can be shown to have changed nothing and
// a successful one to have left no stray file.
std::vector<std::string> Snapshot(const std::string& root) {
  std::vector<std::string> lines;
  // The iterator does not descend through links to folders by default, so a loop of links cannot
  // trap it and no file is listed twice.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // Dropping the root leaves lines such as "/sub dir 755", which a test can write out without
    // knowing the folder's name.
    std::string line = path.substr(root.size()) + " ";
    // Links have to be told apart first: is_directory() and ModeOf() follow them, so a link to a
    // folder would otherwise be listed as a folder.
    if (IsLink(path)) {
      line += "link -> " + LinkTarget(path);
    } else {
      line += entry.is_directory() ? "dir " : "file ";
      char mode[8];
      std::snprintf(mode, sizeof mode, "%o",
                    static_cast<unsigned>(ModeOf(path)));
      line += mode;
      if (!entry.is_directory()) line += " [" + ReadBytes(path) + "]";
    }
    lines.push_back(line);
  }
  // Directory iteration has no fixed order. Sorting lets two snapshots be compared line by line.
  std::sort(lines.begin(), lines.end());
  return lines;
}

class FileSystemTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }
  // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
  // still runs on. The 0755 is also subject to the umask in force.
  void MakeDir(const std::string& name) const {
    ASSERT_EQ(::mkdir(File(name).c_str(), 0755), 0) << name;
  }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), File(name).c_str()), 0) << name;
  }

  TempDir dir_;
};

TEST_F(FileSystemTest, NewFileGetsTheUsualPermissions) {
  // The expected mode is 0666 without the bits of the umask: 0666 & ~027 = 0640.
  const struct {
    mode_t umask;
    mode_t mode;
  } kCases[] = {
      {022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}, {0, 0666},
  };
  for (const auto& c : kCases) {
    // to_string writes the mask in decimal, so umask 027 makes "new23.cfg". The names differ, so
    // each case creates a file and never replaces one.
    const std::string path = File("new" + std::to_string(c.umask) + ".cfg");
    {
      // The mask applies to the replacement alone and is back to the old one before the checks.
      ScopedUmask mask(c.umask);
      Status status = ReplaceFileContents(path, "fresh");
      ASSERT_TRUE(status.ok()) << status.message();
    }
    EXPECT_EQ(ModeOf(path), c.mode) << std::oct << "umask " << c.umask;
    EXPECT_EQ(ReadBytes(path), "fresh");
  }
  EXPECT_EQ(dir_.Names().size(), std::size(kCases)) << "a temporary file left";
}

TEST_F(FileSystemTest, ReplacedFileKeepsItsPermissions) {
  // 0444 and 0000 give the owner no write permission, so the replacement must succeed without
  // being allowed to write into the old file.
  static const mode_t kModes[] = {0600, 0640, 0644, 0444, 0755, 0604, 0000};
  // A umask that would give other bits shows they are not made up anew.
  ScopedUmask mask(022);
  for (mode_t mode : kModes) {
    const std::string path = File("m" + std::to_string(mode) + ".cfg");
    WriteBytes(path, "old content");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    Status status = ReplaceFileContents(path, "new content, longer than old");
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    // Readable again for the check, even where the test is not root.
    ASSERT_EQ(::chmod(path.c_str(), mode | 0400), 0);
    EXPECT_EQ(ReadBytes(path), "new content, longer than old")
        << std::oct << mode;
  }
  EXPECT_EQ(dir_.Names().size(), std::size(kModes)) << "a temporary file left";
}

TEST_F(FileSystemTest, ReplacesWholeContentsAndLeavesNoTemporaryFile) {
  const std::string path = File("a.cfg");
  // 3 MiB of a repeating byte pattern, zero bytes included.
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // The order matters, because each content replaces the one before it. A short content after the
  // 3 MiB one shows that no tail of the longer file survives.
  const std::string kContents[] = {
      "first",
      big,  // more than one write's worth
      "short again",
      "",  // an empty file too
      std::string("\0\xFF\0", 3),
  };
  for (const std::string& data : kContents) {
    Status status = ReplaceFileContents(path, data);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadBytes(path), data) << data.size() << " bytes";
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"a.cfg"});
  }
}

TEST_F(FileSystemTest, FollowsSymbolicLinks) {
  const struct {
    const char* label;
    const char* link;    // made under the test folder
    std::string points;  // the link's own text; "@" stands for the folder
    const char* target;  // the file that must receive the content
  } kCases[] = {
      {"absolute", "abs.lnk", "@/real.cfg", "real.cfg"},
      {"relative", "rel.lnk", "real.cfg", "real.cfg"},
      {"into a folder", "down.lnk", "sub/deep.cfg", "sub/deep.cfg"},
      {"out of a folder", "sub/up.lnk", "../real.cfg", "real.cfg"},
      {"chain", "chain.lnk", "rel.lnk", "real.cfg"},
      {"chain via folder", "sub/chain.lnk", "../down.lnk", "sub/deep.cfg"},
  };
  MakeDir("sub");
  WriteBytes(File("real.cfg"), "old real");
  WriteBytes(File("sub/deep.cfg"), "old deep");
  ASSERT_EQ(::chmod(File("real.cfg").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(File("sub/deep.cfg").c_str(), 0600), 0);
  for (const auto& c : kCases) {
    std::string points = c.points;
    // The test folder's path is known only at run time, so "@/real.cfg" is turned into an absolute
    // path here. The other entries stay relative to the folder of the link.
    if (points[0] == '@') points = dir_.path() + points.substr(1);
    Link(points, c.link);
  }

  // The cases share two target files and run in table order, so the last write to each decides the
  // final snapshot: "chain" for real.cfg and "chain via folder" for sub/deep.cfg.
  for (const auto& c : kCases) {
    const std::string data = std::string("written through ") + c.label;
    // Read before the save, to compare with afterwards. The two targets have different modes, 0640
    // and 0600, so a mode taken from the wrong file would show.
    const mode_t mode = ModeOf(File(c.target));
    Status status = ReplaceFileContents(File(c.link), data);
    ASSERT_TRUE(status.ok()) << c.label << ": " << status.message();
    EXPECT_TRUE(IsLink(File(c.link))) << c.label << ": the link must stay";
    EXPECT_EQ(ReadBytes(File(c.target)), data) << c.label;
    EXPECT_EQ(ModeOf(File(c.target)), mode) << c.label;
  }
  // Links unchanged, and nothing else appeared next to link or target.
  std::vector<std::string> expected = {
      "/real.cfg file 640 [written through chain]",
      "/sub dir 755",
      "/sub/deep.cfg file 600 [written through chain via folder]",
  };
  // The links are rebuilt from the same table, so the snapshot proves that their text is
  // unchanged, relative or absolute.
  for (const auto& c : kCases) {
    std::string points = c.points;
    if (points[0] == '@') points = dir_.path() + points.substr(1);
    expected.push_back(std::string("/") + c.link + " link -> " + points);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Snapshot(dir_.path()), expected);
}

TEST_F(FileSystemTest, ReplacesPathsWithoutAFolderPart) {
  // A bare name is relative to the working directory, and so is the
  // temporary file beside it.
  WriteBytes(File("bare.cfg"), "old");
  Link("bare.cfg", "bare.lnk");
  // The working directory belongs to the whole process. Nothing is asserted until it is restored,
  // because a failing ASSERT would return early and leave later tests in this folder.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_.path());
  Status direct = ReplaceFileContents("bare.cfg", "direct");
  // Read between the two saves, since the second one overwrites the same file through the link.
  const std::string after_direct = ReadBytes(File("bare.cfg"));
  Status linked = ReplaceFileContents("bare.lnk", "linked");
  fs::current_path(old_cwd);

  ASSERT_TRUE(direct.ok()) << direct.message();
  EXPECT_EQ(after_direct, "direct");
  ASSERT_TRUE(linked.ok()) << linked.message();
  EXPECT_EQ(ReadBytes(File("bare.cfg")), "linked");
  EXPECT_TRUE(IsLink(File("bare.lnk")));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"bare.cfg", "bare.lnk"}));
}

TEST_F(FileSystemTest, DanglingLinkGetsItsTargetCreated) {
  Link("later.cfg", "dangling.lnk");
  // The relative target counts from the folder of the link, so the new file has to appear beside
  // the link.
  Status status = ReplaceFileContents(File("dangling.lnk"), "now here");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(IsLink(File("dangling.lnk")));
  EXPECT_EQ(LinkTarget(File("dangling.lnk")), "later.cfg");
  EXPECT_EQ(ReadBytes(File("later.cfg")), "now here");
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"dangling.lnk", "later.cfg"}));
}

TEST_F(FileSystemTest, FailedReplaceTouchesNothing) {
  // Set-ups where no new content can be put in place; root is not stopped by
  // permission bits, so each fails by the shape of the tree.
  MakeDir("folder");
  WriteBytes(File("folder/inside.cfg"), "inside");
  WriteBytes(File("plain"), "a plain file");
  WriteBytes(File("kept.cfg"), "kept bytes");
  Link("folder", "to-folder.lnk");
  Link("missing/x.cfg", "into-missing.lnk");
  // The first link dangles until the second is made, which symlink() allows. After that each names
  // the other, and following them never reaches a file.
  Link("loop-b.lnk", "loop-a.lnk");
  Link("loop-a.lnk", "loop-b.lnk");
  const struct {
    const char* label;
    const char* path;
  } kCases[] = {
      {"folder missing", "missing/x.cfg"},
      {"folders missing", "missing/deeper/x.cfg"},
      {"parent is a file", "plain/x.cfg"},
      {"target is a directory", "folder"},
      {"target is a directory, trailing slash", "folder/"},
      {"link to a directory", "to-folder.lnk"},
      {"link into a missing folder", "into-missing.lnk"},
      {"loop of links", "loop-a.lnk"},
      {"file named as a directory", "kept.cfg/"},
      {"new file named as a directory", "absent.cfg/"},
  };
  // Taken once and compared after each case, so a change made by one case would also show in those
  // after it.
  const std::vector<std::string> before = Snapshot(dir_.path());
  for (const auto& c : kCases) {
    Status status = ReplaceFileContents(File(c.path), "must not land");
    EXPECT_FALSE(status.ok()) << c.label;
    EXPECT_EQ(status.code(), Status::Code::kIoError) << c.label;
    EXPECT_FALSE(status.message().empty()) << c.label;
    EXPECT_EQ(Snapshot(dir_.path()), before) << c.label;
  }
}

TEST_F(FileSystemTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  // A file-size limit makes the write into the temporary file fail after a
  // short first write, as a full disk would.
  const std::string path = File("a.cfg");
  WriteBytes(path, "the old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::vector<std::string> before = Snapshot(dir_.path());

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it makes write()
  // return an error instead, so this has to be in place before the limit is lowered.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  struct rlimit small = old_limit;
  // Of the 10000 bytes, 100 fit and the write after that fails. Only the soft limit is lowered: an
  // unprivileged process may raise it again up to the hard limit, which stays as it was.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  // The status is only kept here. The limit and the signal action are restored before any check,
  // since both are process-wide and would also hit what the test run itself writes.
  Status status = ReplaceFileContents(path, std::string(10000, 'n'));

  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  // The error has to name the path the caller gave, even though the write that failed was to the
  // temporary file.
  EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
  EXPECT_EQ(Snapshot(dir_.path()), before);

  // Without the limit the same replacement goes through.
  status = ReplaceFileContents(path, std::string(10000, 'n'));
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(path), std::string(10000, 'n'));
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"a.cfg"});
}

TEST_F(FileSystemTest, ReadWholeFileReadsEveryByte) {
  std::string big(5 << 20, '\0');
  // 251 does not divide the usual block sizes, so a lost or repeated block shifts the pattern:
  // byte 4096 is 4096 % 251 = 80, not 0 again.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  // 4096 and 4097 lie on either side of a common block size, and the string with a zero and a line
  // end shows that bytes are neither cut nor translated.
  const std::string kContents[] = {
      "",
      "x",
      std::string("\0\r\n\xFF", 4),
      std::string(4096, 'a'),
      std::string(4097, 'b'),
      big,
  };
  for (const std::string& data : kContents) {
    const std::string path = File("r.cfg");
    WriteBytes(path, data);
    // The old text shows that a read replaces what the string held, also when the file is empty.
    std::string read = "stale";
    Status status = ReadWholeFile(path, &read);
    ASSERT_TRUE(status.ok()) << status.message();
    // Compared with == inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of
    // content.
    EXPECT_TRUE(read == data) << data.size() << " bytes, got " << read.size();
  }
  // Through a link, the file it names is read.
  Link("r.cfg", "r.lnk");
  std::string read;
  ASSERT_TRUE(ReadWholeFile(File("r.lnk"), &read).ok());
  // r.cfg still holds the last content of the table, which is the 5 MiB one.
  EXPECT_TRUE(read == big);
}

TEST_F(FileSystemTest, ReadWholeFileOfAFileWithoutAKnownSize) {
  // Files such as these report a size of 0 and still have content.
  const std::string path = "/proc/self/status";
  // /proc is not there on every POSIX system, so the test is skipped where the file is missing.
  if (!morvalt_test::Exists(path)) GTEST_SKIP() << "no " << path;
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, &read).ok());
  EXPECT_NE(read.find("Name:"), std::string::npos) << read;
}

TEST_F(FileSystemTest, ReadWholeFileFailsWithAnEmptyResult) {
  MakeDir("folder");
  WriteBytes(File("plain"), "plain");
  Link("nowhere.cfg", "dangling.lnk");
  Link("folder", "to-folder.lnk");
  const struct {
    const char* label;
    std::string path;
  } kCases[] = {
      {"directory", File("folder")},
      {"link to a directory", File("to-folder.lnk")},
      {"missing file", File("missing.cfg")},
      {"missing folder", File("missing/x.cfg")},
      {"below a plain file", File("plain/x.cfg")},
      {"dangling link", File("dangling.lnk")},
      {"empty path", ""},
  };
  // A missing file is reported as kIoError like the other failures, unlike FileLock::ReadAll,
  // which gives kNotFound for it. The result is cleared too, so a caller cannot take old content
  // for the file's.
  for (const auto& c : kCases) {
    std::string contents = "stale";
    Status status = ReadWholeFile(c.path, &contents);
    EXPECT_FALSE(status.ok()) << c.label;
    EXPECT_EQ(status.code(), Status::Code::kIoError) << c.label;
    EXPECT_EQ(contents, "") << c.label;
  }
}

TEST_F(FileSystemTest, PathExistsForAnythingUnderThePath) {
  MakeDir("folder");
  WriteBytes(File("plain"), "");
  Link("nowhere.cfg", "dangling.lnk");
  Link("plain", "good.lnk");
  // The path itself counts and not what it leads to: dangling.lnk exists while its target
  // nowhere.cfg does not. An empty path is simply absent.
  const struct {
    std::string path;
    bool exists;
  } kCases[] = {
      {File("plain"), true},        {File("folder"), true},
      {File("dangling.lnk"), true}, {File("good.lnk"), true},
      {File("nowhere.cfg"), false}, {File("missing/x.cfg"), false},
      {File("plain/x"), false},     {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << '"' << c.path << '"';
  }
}

// Paths are compared as text, with nothing normalised: "/data//a.cfg" and "/data/a.cfg" open the
// same file but count as different. A caller that needs them equal has to bring them to one form
// first.
TEST(SamePath, ComparesExactlyOnACaseSensitiveFileSystem) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } kCases[] = {
      {"/data/a.cfg", "/data/a.cfg", true},
      {"", "", true},
      {"/data/A.cfg", "/data/a.cfg", false},
      {"/data/a.cfg", "/data//a.cfg", false},
      {"a.cfg", "./a.cfg", false},
      {"/data/a.cfg", "/data/a.cfg/", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
    // Run with the arguments swapped as well, so the result cannot depend on their order.
    EXPECT_EQ(SamePath(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace morvalt
