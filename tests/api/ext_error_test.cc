// morvalt_last_error: the kind and a one-line message naming the file after
// each kind of failure, an empty record after a success, the message cut to
// the room given, and a record of its own per thread.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <morvalt_ext.h>

#include <cstring>
#include <string>
#include <thread>

#include "api/api_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

// Each test makes library calls that fail or succeed and then reads the calling thread's error
// record. Last() fetches kind and message in one call, so both describe the same failure. The
// record has to be read right after the call under test, because a later success empties it. The
// fixture first stores one value in c.cfg, which the failing and succeeding calls then work on.
struct LastError {
  int kind = -1;
  std::string message;
};
LastError Last() {
  LastError last;
  char message[512];
  const int returned = morvalt_last_error(&last.kind, message, sizeof message);
  // The kind starts at -1, so a call that returns a kind but leaves the out parameter unwritten
  // fails here.
  EXPECT_EQ(returned, last.kind);
  last.message = message;
  return last;
}

class ExtErrorTest : public OpenedCfgTest {
 protected:
  void Fill() override { ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0)); }
};

TEST_F(ExtErrorTest, EachFailureGivesItsKindAndNamesTheFile) {
  WriteBytes(Path("junk.cfg"), "no configuration");
  ASSERT_TRUE(cfgSetPassword(h_, "pw"));
  // With the configuration closed, the first case has to read c.cfg from disk and meet its new
  // password; h_ is dead from here on.
  cfgCloseAll();
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, hence the folder comes in as a
    // parameter.
    void (*call)(const std::string& dir);
    int kind;
    bool names_file;
  };
  const Case cases[] = {
      {"wrong password",
       [](const std::string& dir) {
         cfgOpenFile((dir + "/c.cfg").c_str(), "other");
       },
       MORVALT_WRONG_PASSWORD, true},
      {"not a configuration",
       [](const std::string& dir) {
         cfgOpenFile((dir + "/junk.cfg").c_str(), "");
       },
       MORVALT_NOT_A_CONFIGURATION, true},
      {"invalid handle",
       [](const std::string&) { cfgSetValue(99999, "S", "k", "v", 0); },
       MORVALT_INVALID_HANDLE, false},
      {"missing section",
       [](const std::string& dir) {
         const unsigned long h = cfgOpenFile((dir + "/c.cfg").c_str(), "pw");
         cfgEditSectionName(h, "Missing", "X");
       },
       MORVALT_NOT_FOUND, true},
      {"text the format cannot hold",
       [](const std::string& dir) {
         const unsigned long h = cfgOpenFile((dir + "/c.cfg").c_str(), "pw");
         // The value contains the tag that ends a value in the file's text.
         cfgSetValue(h, "S", "k", "</key:val>", 0);
       },
       MORVALT_INVALID_TEXT, true},
  };
  for (const Case& c : cases) {
    c.call(dir_.path());
    const LastError last = Last();
    EXPECT_EQ(last.kind, c.kind) << c.what << ": " << last.message;
    EXPECT_FALSE(last.message.empty()) << c.what;
    EXPECT_EQ(last.message.find('\n'), std::string::npos) << c.what;
    if (c.names_file) {
      EXPECT_NE(last.message.find(dir_.path()), std::string::npos)
          << c.what << ": " << last.message;
    }
  }
}

TEST_F(ExtErrorTest, SuccessClearsAndNullArgumentsAreTaken) {
  // Leaves a failure behind, so the success below has something to clear.
  cfgSetValue(99999, "S", "k", "v", 0);
  EXPECT_EQ(morvalt_last_error(nullptr, nullptr, 0), MORVALT_INVALID_HANDLE);
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "w", 0));
  const LastError last = Last();
  EXPECT_EQ(last.kind, MORVALT_NO_ERROR);
  EXPECT_EQ(last.message, "");
}

TEST_F(ExtErrorTest, MessageIsCutToTheRoomGiven) {
  cfgOpenFile(Path("c.cfg").c_str(), "wrong");
  char full[512];
  morvalt_last_error(nullptr, full, sizeof full);
  ASSERT_GT(std::strlen(full), 4u);
  // Filled without a terminator: five bytes of room must yield four characters and a null written
  // by the call.
  char cut[5] = {'x', 'x', 'x', 'x', 'x'};
  morvalt_last_error(nullptr, cut, sizeof cut);
  EXPECT_EQ(std::string(cut), std::string(full, 4));
  char untouched = 'x';
  // With no room, not even the terminator may be written.
  morvalt_last_error(nullptr, &untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(ExtErrorTest, EachThreadHasItsOwn) {
  cfgSetValue(99999, "S", "k", "v", 0);
  std::thread other([this] {
    EXPECT_EQ(morvalt_last_error(nullptr, nullptr, 0), MORVALT_NO_ERROR);
    // This success empties only the new thread's record; the failure above must survive it.
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", "w", 0));
  });
  other.join();
  EXPECT_EQ(morvalt_last_error(nullptr, nullptr, 0), MORVALT_INVALID_HANDLE);
}

}  // namespace
}  // namespace morvalt_test
