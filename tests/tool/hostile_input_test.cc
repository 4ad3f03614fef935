// Inputs made to hurt: huge JSON objects, members given twice, numbers out
// of range, password files without end. Each is refused or read in time
// that grows with its size; the runner gives up on a command after 60 s.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

using HostileInputTest = SmallCfgTest;

TEST_F(HostileInputTest, RefusedJsonNamesWhereAndWritesNothing) {
  static const struct {
    const char* json;
    const char* message;
  } kCases[] = {
      {R"({"memo": "a", "memo": "b"})",
       "standard input: member \"memo\" given twice"},
      {R"({"sections": [{"name": "A"}, {"name": "B", "name": "C"}]})",
       "standard input: section 2: member \"name\" given twice"},
      {R"({"sections": [{"name": "A", "keys": [{"name": "k", "value": "1",)"
       R"( "value": "2"}]}]})",
       "standard input: section 1, key 1: member \"value\" given twice"},
      {R"({"sections": [{"name": "A", "keys": [{"name": "k", "memo": )"
       R"({"x": 1, "x": 2}}]}]})",
       "standard input: section 1, key 1: \"memo\" must be a string"},
      {R"({"sections": [{"name": "A", "keys": [{"name": "k", "integer": )"
       R"(1e400}]}]})",
       "standard input: number overflow parsing '1e400'"},
      {R"({"memo": -1e999})", "standard input: number overflow"},
      {R"({"sections": [{"name": "A", "colour": "red"}]})",
       "standard input: section 1: unknown member \"colour\""},
  };
  for (const auto& c : kCases) {
    ToolRun run = RunTool({"import", path_}, c.json);
    EXPECT_EQ(run.status, 7) << c.json << "\n" << run.err;
    EXPECT_EQ(run.err.rfind(std::string("morvalt: ") + c.message, 0), 0u)
        << c.json << "\n"
        << run.err;
    EXPECT_EQ(ReadBytes(path_), before_) << c.json;
  }
}

TEST_F(HostileInputTest, HugeObjectsAreRefusedAndHugeListsRead) {
  // An object of 10^6 members: the first member of no known name ends it.
  std::string huge = "{\"memo\": \"\"";
  for (int i = 0; i < 1000000; ++i) {
    huge += ",\"m" + std::to_string(i) + "\":0";
  }
  huge += "}";
  ToolRun run = RunTool({"import", path_}, huge);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.err, "morvalt: standard input: unknown member \"m0\"\n");

  // Where any member is allowed (an object where a text belongs), 10^5
  // members are still read, and refused for the type.
  std::string inner = "{\"sections\": [{\"name\": \"S\", \"memo\": {";
  for (int i = 0; i < 100000; ++i) {
    inner += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":0";
  }
  inner += "}}]}";
  run = RunTool({"import", path_}, inner);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.err,
            "morvalt: standard input: section 1: \"memo\" must be a string\n");

  // 10^5 keys in one section are imported, all of them, in order.
  std::string many = "{\"sections\": [{\"name\": \"S\", \"keys\": [";
  for (int i = 0; i < 100000; ++i) {
    many += (i ? ",{\"name\":\"k" : "{\"name\":\"k") + std::to_string(i) +
            "\",\"value\":\"" + std::to_string(i) + "\"}";
  }
  many += "]}]}";
  run = RunTool({"import", path_}, many);
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(path_);
  ASSERT_EQ(cfg->sections.front().keys.size(), 100000u);
  EXPECT_EQ(cfg->sections.front().keys.back().name, "k99999");
}

TEST_F(HostileInputTest, PasswordFilesAreReadToTheirLimit) {
  WriteBytes(path_, EncodeFixture({"", {{"S", "", {}}}}, "pw"));
  WriteBytes(dir_.File("long"), std::string(257, 'a'));
  WriteBytes(dir_.File("limit"), std::string(256, 'a') + "\r\n");
  static const struct {
    const char* file;
    std::string input;
    int status;
    const char* message;
  } kCases[] = {
      {"/dev/zero", "", 6,
       "@: the password file /dev/zero holds more than 256 bytes"},
      {"%long", "", 6, "the password file %long holds more than 256 bytes"},
      // Read whole, then simply the wrong password.
      {"%limit", "", 5, "@: wrong password"},
      {"-", "pw\n", 0, ""},
      {"-", "nope\n", 5, "@: wrong password"},
  };
  for (const auto& c : kCases) {
    // "@" stands for the configuration, "%" for the folder.
    auto expand = [&](std::string text) {
      for (size_t at; (at = text.find_first_of("@%")) != std::string::npos;) {
        text.replace(at, 1, text[at] == '@' ? path_ : dir_.File(""));
      }
      return text;
    };
    std::string file = expand(c.file);
    ToolRun run = RunTool({"show", path_, "--password-file", file}, c.input);
    std::string message = expand(c.message);
    EXPECT_EQ(run.status, c.status) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos)
        << c.file << ": " << run.err;
  }
}

}  // namespace
}  // namespace morvalt_test
