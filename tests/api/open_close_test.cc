// Opening, sharing and closing configurations through the exports: new and
// existing files, refused opens, passwords, handles and reference counts.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <filesystem>
#include <set>
#include <string>

#include "api/api_fixture.h"
#include "support/file_bytes.h"
#include "support/format_files.h"
#include "support/posix_only.h"

namespace morvalt_test {
namespace {

namespace fs = std::filesystem;

using OpenCloseTest = ApiTest;

const std::string kMagic2 = "QRNCFG v2.0";

TEST_F(OpenCloseTest, NewPathWithoutPasswordIsTheBareHeader) {
  unsigned long h = Open("new.cfg");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(Bytes("new.cfg"), kMagic2 + std::string(19, '\0'));
  EXPECT_EQ(cfgFindFirstSectionPosition(h), nullptr);
  EXPECT_STREQ(cfgGetMemo(h), "");

  EXPECT_EQ(Reopen("new.cfg", "pw"), 1u);
  unsigned long again = Open("new.cfg", "");
  EXPECT_GT(again, 1u);
  EXPECT_EQ(cfgFindFirstSectionPosition(again), nullptr);
}

TEST_F(OpenCloseTest, NewPathWithPasswordHasOnlyThePasswordBlock) {
  ASSERT_GT(Open("new.cfg", "secret"), 1u);
  std::string bytes = Bytes("new.cfg");
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(bytes.substr(0, 30), kMagic2 + std::string(19, '\0'));

  static const char* const kWrong[] = {"", "Secret", "secre", "secret "};
  for (const char* wrong : kWrong) {
    EXPECT_EQ(Reopen("new.cfg", wrong), 1u) << '"' << wrong << '"';
  }
  unsigned long h = Reopen("new.cfg", "secret");
  EXPECT_GT(h, 1u);
  EXPECT_EQ(cfgFindFirstSectionPosition(h), nullptr);
}

TEST_F(OpenCloseTest, ExistingFileReadsBack) {
  unsigned long h = Open("c.cfg", "pw");
  ASSERT_TRUE(cfgSetValue(h, "Main", "Port", 42L));
  cfgSetMemo(h, "file memo");
  h = Reopen("c.cfg", "pw");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(cfgGetValue(h, "Main", "Port", 0), 42);
  EXPECT_STREQ(cfgGetMemo(h), "file memo");
}

TEST_F(OpenCloseTest, RefusedOpensGiveZeroAndLeaveNothing) {
  if (!kPosix)
    GTEST_SKIP()
        << "needs a symbolic link (WindowsApiTest has the Windows cases)";
  fs::create_directory(Path("folder"));
  WriteBytes(Path("plain"), "not a folder");
  WriteBytes(Path("short.cfg"), kMagic2 + std::string(18, '\0'));  // 29 bytes
  WriteBytes(Path("magic.cfg"), "QRNCFG v3.0" + std::string(19, '\0'));
  WriteBytes(Path("case.cfg"), "qrncfg v2.0" + std::string(19, '\0'));
  WriteBytes(Path("empty.cfg"), "");
  fs::create_symlink(Path("missing/target.cfg"), Path("dangling.cfg"));
  static const char* const kNames[] = {
      "missing/x.cfg",  // folder does not exist
      "plain/x.cfg",    // a file where the folder should be
      "folder",         // a directory
      "short.cfg",     "magic.cfg", "case.cfg", "empty.cfg",
      "dangling.cfg",  // a link into a folder that does not exist
  };
  for (const char* name : kNames) {
    std::vector<std::string> before = dir_.Names();
    FileWatch watch = Watch(name);
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(Open(name, "pw"), 0u) << name;
    EXPECT_TRUE(watch.Untouched()) << name;
    EXPECT_EQ(dir_.Names(), before) << name;
  }
  EXPECT_EQ(cfgOpenFile(nullptr, ""), 0u);
  EXPECT_EQ(cfgOpenFile(nullptr, nullptr), 0u);
}

TEST_F(OpenCloseTest, RefusedOpenRegistersNothing) {
  WriteBytes(Path("c.cfg"), "QRNCFG v2.0 but cut short");
  ASSERT_EQ(Open("c.cfg"), 0u);

  // Were the refused open registered, this open would share it and never
  // look at the file again.
  unsigned long source = Open("source.cfg");
  ASSERT_TRUE(cfgSetValue(source, "S", "k", "from disk", 0));
  WriteBytes(Path("c.cfg"), Bytes("source.cfg"));
  unsigned long h = Open("c.cfg");
  ASSERT_GT(h, 1u);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "missing"), "from disk");
}

TEST_F(OpenCloseTest, LargeFileReadsBackAndDamagedOneOpensNothing) {
  // Several megabytes of text: the open parses it while it is inflated.
  unsigned long h = Open("big.cfg", "pw");
  ASSERT_GT(h, 1u);
  for (int s = 0; s < 3; ++s) {
    const std::string section = "S" + std::to_string(s);
    for (int k = 0; k < 4; ++k) {
      const std::string key = "k" + std::to_string(k);
      const std::string value = Incompressible(100000 + s * 10 + k);
      ASSERT_TRUE(
          cfgSetValue(h, section.c_str(), key.c_str(), value.c_str(), 0));
    }
    ASSERT_TRUE(cfgSetValue(h, section.c_str(), "n", static_cast<long>(s)));
  }
  const std::string before = Dump(h);
  h = Reopen("big.cfg", "pw");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(Dump(h), before);
  EXPECT_EQ(Reopen("big.cfg", "wrong"), 1u);  // the wrong password

  // One byte changed near the end of the body: the check of the stream
  // fails after nearly all of the text was parsed.
  std::string bytes = Bytes("big.cfg");
  cfgCloseAll();
  bytes[bytes.size() / 2] ^= 0x21;
  WriteBytes(Path("big.cfg"), bytes);
  EXPECT_EQ(Open("big.cfg", "pw"), 0u);
  unsigned long other = Open("other.cfg");  // nothing was left registered
  EXPECT_GT(other, 1u);
  EXPECT_EQ(cfgFindFirstSectionPosition(other), nullptr);
}

TEST_F(OpenCloseTest, NullPasswordIsTheEmptyPassword) {
  unsigned long h = cfgOpenFile(Path("c.cfg").c_str(), nullptr);
  ASSERT_GT(h, 1u);
  EXPECT_EQ(cfgOpenFile(Path("c.cfg").c_str(), nullptr), h);  // shared
  EXPECT_EQ(cfgOpenFile(Path("c.cfg").c_str(), ""), h);
  EXPECT_GT(Reopen("c.cfg", nullptr), 1u);

  ASSERT_GT(Reopen("p.cfg", "pw"), 1u);
  EXPECT_EQ(Reopen("p.cfg", nullptr), 1u);
}

TEST_F(OpenCloseTest, PasswordsThatCannotBeStoredAreRefusedOnNewPaths) {
  static const struct {
    const char* what;
    std::string password;
    bool storable;
  } kCases[] = {
      {"245 incompressible bytes", Incompressible(245), true},
      {"250 incompressible bytes", Incompressible(250), false},
      {"255 compressible bytes", std::string(255, 'a'), true},
      {"256 bytes", std::string(256, 'a'), false},
      {"1000 bytes", std::string(1000, 'a'), false},
  };
  for (const auto& c : kCases) {
    std::string name = std::string(c.what) + ".cfg";
    unsigned long h = Open(name, c.password.c_str());
    if (c.storable) {
      EXPECT_GT(h, 1u) << c.what;
      EXPECT_GT(Reopen(name, c.password.c_str()), 1u) << c.what;
      EXPECT_EQ(Reopen(name, ""), 1u) << c.what;
    } else {
      EXPECT_EQ(h, 0u) << c.what;
      EXPECT_FALSE(Exists(Path(name))) << c.what;
    }
  }
  EXPECT_EQ(dir_.Names().size(), 2u);  // the storable ones only, no temp
}

// A version 1.0 file has no password: the given one is adopted and must be
// one the first save can store.
TEST_F(OpenCloseTest, Version1FileAdoptsThePassword) {
  const std::string text =
      "<cfg:mem>old</cfg:mem><sec:nam>Main</sec:nam><sec:mem></sec:mem>"
      "<key:nam>Port</key:nam><key:val>42</key:val><key:att>1</key:att>"
      "<key:mem></key:mem>";
  WriteBytes(Path("v1.cfg"), Version10File(text));
  FileWatch watch = Watch("v1.cfg");

  EXPECT_EQ(Open("v1.cfg", std::string(256, 'x').c_str()), 0u);
  EXPECT_EQ(Open("v1.cfg", Incompressible(250).c_str()), 0u);
  EXPECT_TRUE(watch.Untouched());

  unsigned long h = Open("v1.cfg", "pw");
  ASSERT_GT(h, 1u);
  EXPECT_TRUE(watch.Untouched());  // reading writes nothing
  EXPECT_STREQ(cfgGetMemo(h), "old");
  EXPECT_EQ(cfgGetValue(h, "main", "port", 0), 42);

  ASSERT_TRUE(cfgSetValue(h, "Main", "Title", "x", 0));
  EXPECT_EQ(Bytes("v1.cfg").substr(0, 11), kMagic2);
  EXPECT_EQ(Reopen("v1.cfg", ""), 1u);
  h = Reopen("v1.cfg", "pw");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(cfgGetValue(h, "Main", "Port", 0), 42);
  EXPECT_STREQ(cfgGetValue(h, "Main", "Title", ""), "x");
}

TEST_F(OpenCloseTest, OpenPathIsSharedAndCounted) {
  unsigned long h = Open("c.cfg", "pw");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(Open("c.cfg", "pw"), h);
  EXPECT_EQ(Open("c.cfg", "PW"), 1u);  // counts nothing
  EXPECT_EQ(Open("c.cfg", ""), 1u);

  cfgClose(h);  // two opens, one close
  EXPECT_TRUE(cfgSetValue(h, "S", "k", "still open", 0));
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "closed"), "still open");
  cfgClose(h);
  EXPECT_FALSE(cfgSetValue(h, "S", "k", "closed", 0));
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "closed"), "closed");
}

// A shared open never creates or overwrites the file; it only reads a file
// that another process left, and keeps the records when it cannot.
TEST_F(OpenCloseTest, SharedOpenWritesNothing) {
  unsigned long h = Open("c.cfg");
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "in memory", 0));
  fs::remove(Path("c.cfg"));
  EXPECT_EQ(Open("c.cfg"), h);
  EXPECT_FALSE(Exists(Path("c.cfg")));
  EXPECT_STREQ(cfgGetValue(h, "S", "k", ""), "in memory");

  const std::string foreign = "something else entirely, and long enough";
  WriteBytes(Path("c.cfg"), foreign);
  EXPECT_EQ(Open("c.cfg"), h);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", ""), "in memory");
  // Nor does a change overwrite a file that is not this configuration's.
  EXPECT_FALSE(cfgSetValue(h, "S", "other", "x", 0));
  EXPECT_EQ(ReadBytes(Path("c.cfg")), foreign);

  // Once it is gone, the next change writes the whole file from the records.
  fs::remove(Path("c.cfg"));
  ASSERT_TRUE(cfgSetValue(h, "S", "third", "y", 0));
  h = Reopen("c.cfg");
  EXPECT_STREQ(cfgGetValue(h, "S", "k", ""), "in memory");
  EXPECT_STREQ(cfgGetValue(h, "S", "other", ""), "x");
  EXPECT_STREQ(cfgGetValue(h, "S", "third", ""), "y");
}

// File names are case-sensitive here, so these are two files.
TEST_F(OpenCloseTest, PathsDifferingInCaseAreDifferentConfigurations) {
  if (!kPosix) GTEST_SKIP() << "file names are case-sensitive only on POSIX";
  unsigned long upper = Open("A.cfg");
  unsigned long lower = Open("a.cfg");
  ASSERT_GT(upper, 1u);
  ASSERT_GT(lower, 1u);
  EXPECT_NE(upper, lower);
  ASSERT_TRUE(cfgSetValue(upper, "S", "k", "upper", 0));
  ASSERT_TRUE(cfgSetValue(lower, "S", "k", "lower", 0));
  EXPECT_STREQ(cfgGetValue(upper, "S", "k", ""), "upper");
  EXPECT_STREQ(cfgGetValue(lower, "S", "k", ""), "lower");

  EXPECT_STREQ(cfgGetValue(Reopen("A.cfg"), "S", "k", ""), "upper");
  EXPECT_STREQ(cfgGetValue(Reopen("a.cfg"), "S", "k", ""), "lower");
}

// Each spelling has records of its own, and each change reads what the
// others wrote first, so none of their changes is lost.
TEST_F(OpenCloseTest, SpellingsOfOneFileKeepEachOthersChanges) {
  fs::create_directory(Path("d"));
  const std::string spellings[] = {Path("d/c.cfg"), Path("d//c.cfg"),
                                   Path("d/./c.cfg"), Path("d/../d/c.cfg")};
  std::set<unsigned long> handles;
  for (const std::string& path : spellings) {
    unsigned long h = cfgOpenFile(path.c_str(), "");
    ASSERT_GT(h, 1u) << path;
    handles.insert(h);
  }
  for (unsigned long h : handles) {
    ASSERT_TRUE(cfgSetValue(h, "S", std::to_string(h).c_str(), "x", 0));
  }
  EXPECT_EQ(handles.size(), 4u);
  for (unsigned long h : handles) {
    EXPECT_STREQ(
        cfgGetValue(*handles.rbegin(), "S", std::to_string(h).c_str(), "lost"),
        "x");
  }
  unsigned long h = Reopen("d/c.cfg");
  std::vector<KeyEntry> keys = Keys(h, "S");
  ASSERT_EQ(keys.size(), 4u);
  size_t at = 0;
  for (unsigned long written : handles) {
    EXPECT_EQ(keys[at++].name, std::to_string(written));
  }
}

TEST_F(OpenCloseTest, HandlesAreNeverZeroOneOrReused) {
  std::set<unsigned long> seen;
  for (int i = 0; i < 50; ++i) {
    unsigned long h = Open(i % 2 == 0 ? "a.cfg" : "b.cfg");
    ASSERT_GT(h, 1u);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " came back";
    if (i % 3 == 0) {
      cfgCloseAll();
    } else {
      cfgClose(h);
    }
  }
  unsigned long open = Open("a.cfg");
  ASSERT_TRUE(cfgSetValue(open, "S", "k", "v", 0));
  for (unsigned long old : seen) {
    EXPECT_STREQ(cfgGetValue(old, "S", "k", "gone"), "gone") << old;
    EXPECT_FALSE(cfgSetValue(old, "S", "k", "v", 0)) << old;
  }
}

TEST_F(OpenCloseTest, CloseIgnoresHandlesItNeverGave) {
  unsigned long h = Open("c.cfg");
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "v", 0));
  static const unsigned long kBogus[] = {0, 1, 2 + 1000000, ~0ul};
  for (unsigned long bogus : kBogus) {
    if (bogus == h) continue;
    cfgClose(bogus);
    EXPECT_STREQ(cfgGetValue(h, "S", "k", ""), "v") << bogus;
  }
  cfgClose(h);
  cfgClose(h);  // already closed: nothing happens
  EXPECT_GT(Open("c.cfg"), 1u);
}

TEST_F(OpenCloseTest, CloseAllIgnoresReferenceCounts) {
  cfgCloseAll();  // nothing open: nothing happens
  unsigned long a = Open("a.cfg");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Open("a.cfg"), a);
  unsigned long b = Open("b.cfg", "pw");
  ASSERT_TRUE(cfgSetValue(a, "S", "k", "a", 0));
  cfgCloseAll();
  EXPECT_EQ(cfgFindFirstSectionPosition(a), nullptr);
  EXPECT_FALSE(cfgSetPassword(b, "new"));

  // Opening again reads the file and counts from one.
  unsigned long again = Open("a.cfg");
  ASSERT_GT(again, 1u);
  EXPECT_NE(again, a);
  EXPECT_STREQ(cfgGetValue(again, "S", "k", ""), "a");
  cfgClose(again);
  EXPECT_STREQ(cfgGetValue(again, "S", "k", "closed"), "closed");
}

TEST_F(OpenCloseTest, ClosingWritesNothing) {
  unsigned long h = Open("c.cfg");
  Open("c.cfg");
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "v", 0));
  FileWatch watch = Watch("c.cfg");
  cfgClose(h);
  EXPECT_TRUE(watch.Untouched());
  cfgClose(h);
  EXPECT_TRUE(watch.Untouched());

  h = Open("c.cfg");
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "w", 0));
  fs::remove(Path("c.cfg"));
  cfgCloseAll();
  EXPECT_FALSE(Exists(Path("c.cfg")));
}

}  // namespace
}  // namespace morvalt_test
