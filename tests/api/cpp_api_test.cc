// morvalt.hpp as a host uses it: opening and its errors, typed values, memos,
// renames and erases with the kinds they throw, the walks as ranges, edits
// that save once or roll back, and word of a file replaced behind our back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <morvalt.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/api_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

using morvalt::Config;
using morvalt::Error;
using morvalt::ErrorKind;

// Drives the Config class of morvalt.hpp against real files in the test's own folder. A test opens
// a file, changes it through Config, then checks the result through the getters, through Dump of
// the handle, or through the file itself, by its bytes or another Open. Expected errors are caught
// as Error and compared by kind, and mostly by path too, with ADD_FAILURE behind the call to catch
// a missing throw. Blocks in braces matter: a Config closes its handle when it goes out of scope,
// so what follows such a block starts from the saved file.
class CppApiTest : public ApiTest {
 protected:
  Config OpenCfg(const std::string& name = "c.cfg",
                 const std::string& password = "") {
    return Config::Open(Path(name), password);
  }
};

// What an Open that fails throws, by what is at the path.
TEST_F(CppApiTest, OpenThrowsTheKindAndPath) {
  {
    // The inner block closes this Config before the cases below open c.cfg again with a password
    // that does not match.
    Config cfg = OpenCfg();
    cfg.SetPassword("pw");
  }
  WriteBytes(Path("junk.cfg"), "this is no configuration file at all");
  struct Case {
    const char* file;
    const char* password;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"c.cfg", "other", ErrorKind::kWrongPassword},
      {"junk.cfg", "", ErrorKind::kNotAConfiguration},
  };
  for (const Case& c : cases) {
    try {
      OpenCfg(c.file, c.password);
      // Reached only when the open did not throw. ADD_FAILURE does not end the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.file << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.file << ": " << e.what();
      EXPECT_EQ(e.path(), Path(c.file));
      EXPECT_NE(std::string(e.what()), "") << c.file;
    }
  }
  EXPECT_THROW(Config::Open(Path("no/such/folder/c.cfg")), Error);
  // The right password still opens the file, so the kWrongPassword above came from the password
  // and not from a damaged file.
  EXPECT_NO_THROW(OpenCfg("c.cfg", "pw"));
}

TEST_F(CppApiTest, ConfigOwnsItsHandle) {
  unsigned long handle = 0;
  {
    Config cfg = OpenCfg();
    // Kept as a plain number, so that the exports can still be asked about it once its owner is
    // gone.
    handle = cfg.handle();
    cfg.Set("S", "k", "v");
    Config moved = std::move(cfg);
    EXPECT_EQ(cfg.handle(), 0u);
    EXPECT_EQ(moved.handle(), handle);
    EXPECT_EQ(moved.Get("S", "k"), "v");
    EXPECT_EQ(moved.path(), Path("c.cfg"));
    // A moved-from Config names no configuration.
    try {
      cfg.Set("S", "k", "w");
      ADD_FAILURE() << "a moved-from Config changed something";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidHandle);
    }
    Config other = OpenCfg("d.cfg");
    // Read before the assignment, which makes `other` give up this handle for the one of `moved`.
    const unsigned long other_handle = other.handle();
    other = std::move(moved);  // closes d.cfg
    // The last argument is what cfgGetValue returns when it finds nothing, so getting "closed"
    // back shows that the handle is refused.
    EXPECT_STREQ(cfgGetValue(other_handle, "S", "k", "closed"), "closed");
    EXPECT_EQ(other.Get("S", "k"), "v");
  }
  // The first handle went from cfg to moved to other, and the end of the block destroyed that last
  // owner.
  EXPECT_STREQ(cfgGetValue(handle, "S", "k", "closed"), "closed");
}

TEST_F(CppApiTest, TypedValues) {
  Config cfg = OpenCfg();
  cfg.Set("S", "text", "12abc");
  cfg.Set("S", "number", -42);
  cfg.Set("S", "view", std::string_view("view"));
  EXPECT_EQ(cfg.Get("S", "text"), "12abc");
  EXPECT_EQ(cfg.Get("S", "number"), "-42");
  EXPECT_EQ(cfg.GetInt("S", "number"), -42);
  // GetInt takes the leading digits of a text: "12abc" gives 12.
  EXPECT_EQ(cfg.GetInt("S", "text"), 12);
  EXPECT_EQ(cfg.Get("S", "view"), "view");
  // Without a fallback argument a missing key gives nullopt, which a caller can tell from an empty
  // value.
  EXPECT_EQ(cfg.Get("S", "missing"), std::nullopt);
  EXPECT_EQ(cfg.GetInt("Missing", "k"), std::nullopt);
  EXPECT_EQ(cfg.Get("S", "missing", "fallback"), "fallback");
  EXPECT_EQ(cfg.Get("S", "text", "fallback"), "12abc");
  EXPECT_EQ(cfg.GetInt("S", "missing", 7), 7);
  EXPECT_EQ(cfg.GetInt("S", "number", 7), -42);
  // Views need no terminating zero of their own.
  const std::string long_name = "Skey";
  // The view covers only the "S" of "Skey", with "key" right behind it in memory. Code that read
  // on to the terminating zero would look for a section "Skey" and find none.
  EXPECT_EQ(cfg.Get(std::string_view(long_name).substr(0, 1), "text"), "12abc");
  Config reopened = Config::Open(Path("c.cfg"));
  EXPECT_EQ(reopened.GetInt("S", "number"), -42);
}

TEST_F(CppApiTest, MemosRenamesErasesAndPassword) {
  {
    Config cfg = OpenCfg();
    cfg.Set("S", "k", "v");
    cfg.Set("Gone", "k", "v");
    cfg.SetMemo("file memo");
    cfg.SetSectionMemo("S", "section memo");
    cfg.SetKeyMemo("S", "k", "key memo");
    cfg.RenameSection("S", "T");
    // The key has to be addressed through T, because the line before has taken the name S away.
    cfg.RenameKey("T", "k", "k2");
    cfg.Erase("Gone");
    cfg.Erase("T", "missing");  // a missing key of a section: no error
    cfg.Erase("Never there");   // nor a missing section
    cfg.SetPassword("pw");
  }
  // Everything below is read back from the saved file. The memos were set under S and k, so
  // finding them under T and k2 shows that a rename carries memos and values along.
  Config cfg = OpenCfg("c.cfg", "pw");
  EXPECT_EQ(cfg.Memo(), "file memo");
  EXPECT_EQ(cfg.SectionMemo("T"), "section memo");
  EXPECT_EQ(cfg.KeyMemo("T", "k2"), "key memo");
  EXPECT_EQ(cfg.Get("T", "k2"), "v");
  EXPECT_EQ(cfg.Get("S", "k"), std::nullopt);
  EXPECT_EQ(cfg.Get("Gone", "k"), std::nullopt);
  cfg.Erase("T", "k2");
  EXPECT_EQ(cfg.Get("T", "k2"), std::nullopt);
}

// Changes that name what is not there, or a text the format cannot hold,
// throw by kind and change nothing.
TEST_F(CppApiTest, ChangesThatCannotBeMadeThrowTheirKind) {
  Config cfg = OpenCfg();
  cfg.Set("S", "k", "v");
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture and get the Config as
    // their argument.
    void (*change)(Config&);
    ErrorKind kind;
  };
  // Erasing a key throws only when its section is missing; a missing key in a section that exists
  // is accepted, as is erasing a missing section.
  const Case cases[] = {
      {"rename a missing section",
       [](Config& c) { c.RenameSection("Missing", "X"); },
       ErrorKind::kNotFound},
      {"rename a missing key",
       [](Config& c) { c.RenameKey("S", "missing", "x"); },
       ErrorKind::kNotFound},
      {"rename a key of a missing section",
       [](Config& c) { c.RenameKey("Missing", "k", "x"); },
       ErrorKind::kNotFound},
      {"memo of a missing section",
       [](Config& c) { c.SetSectionMemo("Missing", "m"); },
       ErrorKind::kNotFound},
      {"memo of a missing key",
       [](Config& c) { c.SetKeyMemo("S", "missing", "m"); },
       ErrorKind::kNotFound},
      {"erase a key of a missing section",
       [](Config& c) { c.Erase("Missing", "k"); }, ErrorKind::kNotFound},
      {"a value holding its closing tag",
       [](Config& c) { c.Set("S", "k", "</key:val>"); },
       ErrorKind::kInvalidText},
      {"a memo holding its closing tag",
       [](Config& c) { c.SetMemo("</cfg:mem>"); }, ErrorKind::kInvalidText},
  };
  // Taken once for the whole table, so each case is compared with the state before the first one.
  const std::string before = Dump(cfg.handle());
  for (const Case& c : cases) {
    try {
      c.change(cfg);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
      EXPECT_EQ(e.path(), Path("c.cfg")) << c.what;
    }
    EXPECT_EQ(Dump(cfg.handle()), before) << c.what;
  }
}

TEST_F(CppApiTest, RangesWalkSectionsAndKeysInFileOrder) {
  Config cfg = OpenCfg();
  EXPECT_EQ(cfg.Sections().begin(), cfg.Sections().end());
  cfg.Set("B", "x", "text");
  cfg.Set("B", "n", 5);
  cfg.Set("Empty", "gone", "v");
  // Erasing the last key leaves its section in place, so the walk must still deliver Empty, with
  // no keys.
  cfg.Erase("Empty", "gone");
  // A is created after B, so an alphabetical walk would fail the comparison below.
  cfg.Set("A", "y", "");
  cfg.SetSectionMemo("B", "b memo");
  cfg.SetKeyMemo("B", "n", "n memo");
  std::vector<std::string> seen;
  for (const morvalt::Section& s : cfg.Sections()) {
    std::string line = std::string(s.name()) + "[" + s.memo() + "]:";
    for (const morvalt::Entry& e : s.Keys()) {
      // An integer value is marked with "#": key n set to 5 with its memo adds " n=5#[n memo]".
      line += " " + std::string(e.name()) + "=" + std::string(e.value()) +
              (e.is_integer() ? "#" : "") + "[" + e.memo() + "]";
    }
    seen.push_back(line);
  }
  const std::vector<std::string> expected = {
      "B[b memo]: x=text[] n=5#[n memo]",
      "Empty[]:",
      "A[]: y=[]",
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(CppApiTest, EditSavesOnceAtItsEnd) {
  Config cfg = OpenCfg();
  cfg.Set("S", "k", "v");
  const std::string before = Bytes("c.cfg");
  // Starts as false, so the test also fails if Edit never runs the function it is given.
  bool untouched_inside = false;
  cfg.Edit([&](Config& c) {
    for (int i = 0; i < 50; ++i) c.Set("Many", "k" + std::to_string(i), i);
    c.Erase("S");
    // Compared after all 51 changes, so a save by any one of them would show.
    untouched_inside = Bytes("c.cfg") == before;
  });
  EXPECT_TRUE(untouched_inside) << "a change inside the edit saved";
  EXPECT_NE(Bytes("c.cfg"), before);
  Config reopened = Config::Open(Path("c.cfg"));
  EXPECT_EQ(reopened.GetInt("Many", "k49"), 49);
  EXPECT_EQ(reopened.Get("S", "k"), std::nullopt);
}

// An exception from the changes, the host's own or an Error of a change,
// leaves records and file as before and reaches the caller.
TEST_F(CppApiTest, ExceptionInsideEditRollsBack) {
  Config cfg = OpenCfg();
  cfg.Set("S", "k", "v");
  const std::string records = Dump(cfg.handle());
  const std::string bytes = Bytes("c.cfg");
  EXPECT_THROW(cfg.Edit([](Config& c) {
    // Both changes succeed before the throw, so the rollback has to restore an old value and
    // remove a new section.
    c.Set("S", "k", "changed");
    c.Set("New", "k", "v");
    throw std::logic_error("host gave up");
  }),
               std::logic_error);
  EXPECT_EQ(Dump(cfg.handle()), records);
  EXPECT_EQ(Bytes("c.cfg"), bytes);
  try {
    cfg.Edit([](Config& c) {
      c.Set("S", "k", "changed");
      c.RenameSection("Missing", "X");
    });
    ADD_FAILURE() << "no exception";
  } catch (const Error& e) {
    // The Error from the failed rename passes through Edit with its kind unchanged.
    EXPECT_EQ(e.kind(), ErrorKind::kNotFound);
  }
  EXPECT_EQ(Dump(cfg.handle()), records);
  EXPECT_EQ(Bytes("c.cfg"), bytes);
  // The edit has ended: the next change saves at once.
  cfg.Set("S", "k", "after");
  EXPECT_EQ(Config::Open(Path("c.cfg")).Get("S", "k"), "after");
}

TEST_F(CppApiTest, EditsDoNotNest) {
  Config cfg = OpenCfg();
  try {
    // The inner Edit throws inside the outer one's function, and the error leaves through the
    // outer Edit to the catch below.
    cfg.Edit([](Config& c) { c.Edit([](Config&) {}); });
    ADD_FAILURE() << "an edit nested";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidHandle);
  }
}

// A file replaced by a rename, as another process's save does it.
TEST_F(CppApiTest, ChangedAndWaitForChangeSeeAReplacedFile) {
  Config cfg = OpenCfg();
  cfg.Set("S", "k", "ours");
  EXPECT_FALSE(cfg.Changed());
  // With a timeout of zero or less and nothing changed, the wait reports false.
  EXPECT_FALSE(cfg.WaitForChange(std::chrono::milliseconds(0)));
  EXPECT_FALSE(cfg.WaitForChange(std::chrono::milliseconds(-5)));
  {
    Config theirs = OpenCfg("theirs.cfg");
    theirs.Set("S", "k", "theirs");
  }
#if defined(_WIN32)
  // The C library's rename does not replace a file there.
  ASSERT_EQ(std::remove(Path("c.cfg").c_str()), 0);
#endif
  ASSERT_EQ(std::rename(Path("theirs.cfg").c_str(), Path("c.cfg").c_str()), 0);
  // Changed only reports the replacement and loads nothing, which is why the getter below still
  // gives "ours".
  EXPECT_TRUE(cfg.Changed());
  EXPECT_EQ(cfg.Get("S", "k"), "ours") << "getters read memory only";
  // The file is already replaced, so five seconds is only an upper limit. When this returns true
  // the new records are loaded, and Changed goes back to false.
  EXPECT_TRUE(cfg.WaitForChange(std::chrono::seconds(5)));
  EXPECT_EQ(cfg.Get("S", "k"), "theirs");
  EXPECT_FALSE(cfg.Changed());
  // Our own save is no outside change.
  cfg.Set("S", "k", "ours again");
  EXPECT_FALSE(cfg.Changed());
}

}  // namespace
}  // namespace morvalt_test
