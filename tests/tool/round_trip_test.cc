// export -> import -> export gives the same text, and the imported file the
// same records, for content of every kind, with and without a password and
// in each code page.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Exports a configuration, feeds the text to import on a second path and compares the two files,
// by records, by bytes or by a second export. RunWith carries the password environment and the
// standard input for the JSON test; the others call RunTool directly with --format or --encoding.
// ExpectSameRecords compares decoded files, so a mistake that export and import share cannot hide
// behind equal texts. INI drops the integer mark of a key, which is why its comparison leaves
// attributes out.
ToolRun RunWith(const std::vector<std::string>& args, const Env& env,
                const std::string& input = "") {
  ToolCall call;
  call.args = args;
  call.env = env;
  call.input = input;
  return RunTool(call);
}

// Walks both configurations in step and compares by position, not by name, so duplicate names such
// as "Dup" and "dup" must also keep their order. A failed ASSERT leaves only this function; the
// calling test goes on.
void ExpectSameRecords(const morvalt::Config& a, const morvalt::Config& b,
                       bool with_attributes) {
  EXPECT_EQ(a.memo, b.memo);
  // The counts must match before the loops start, since the iterators into b advance without an
  // end check of their own.
  ASSERT_EQ(a.sections.size(), b.sections.size());
  auto section = b.sections.begin();
  for (const morvalt::Section& expected : a.sections) {
    EXPECT_EQ(section->name, expected.name);
    EXPECT_EQ(section->memo, expected.memo);
    ASSERT_EQ(section->keys.size(), expected.keys.size()) << expected.name;
    auto key = section->keys.begin();
    for (const morvalt::Key& expected_key : expected.keys) {
      EXPECT_EQ(key->name, expected_key.name);
      EXPECT_EQ(key->value, expected_key.value) << expected_key.name;
      EXPECT_EQ(key->memo, expected_key.memo) << expected_key.name;
      if (with_attributes) {
        EXPECT_EQ(key->attribute, expected_key.attribute);
      }
      ++key;
    }
    ++section;
  }
}

TEST(RoundTripTest, JsonKeepsEverythingExactly) {
  static const struct {
    const char* password;
  } kCases[] = {{""}, {"s3cret \xe9"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("password: ") + c.password);
    // A new directory per case, so that import creates the copy instead of updating the one from
    // the case before.
    TempDir dir;
    std::string original = dir.File("original.cfg");
    std::string copy = dir.File("copy.cfg");
    WriteBytes(original, EncodeFixture(EverythingFixture(), c.password));
    // The password is typed in UTF-8; the file holds it in windows-1252.
    Env env;
    // Without a password the variable is left out altogether rather than set to an empty string.
    if (c.password[0] != '\0') {
      env = {{"MORVALT_PASSWORD", "s3cret \xc3\xa9"}};
    }

    ToolRun first = RunWith({"export", original}, env);
    ASSERT_EQ(first.status, 0) << first.err;
    ToolRun import = RunWith({"import", copy}, env, first.out);
    ASSERT_EQ(import.status, 0) << import.err;
    ToolRun second = RunWith({"export", copy}, env);
    ASSERT_EQ(second.status, 0) << second.err;
    // Equal exports alone could hide a loss that happens on every export; the byte and record
    // comparisons below close that gap.
    EXPECT_EQ(second.out, first.out);
    // Same records through the same writer: the same bytes.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(original));
    auto a = ReadCfg(original, c.password);
    auto b = ReadCfg(copy, c.password);
    ASSERT_NE(b, nullptr) << "the copy does not open with the password";
    ExpectSameRecords(*a, *b, true);
  }
}

TEST(RoundTripTest, IniKeepsEveryTextButNotTheIntegerMark) {
  TempDir dir;
  std::string original = dir.File("original.cfg");
  std::string copy = dir.File("copy.cfg");
  WriteBytes(original, EncodeFixture(EverythingFixture()));
  ToolRun first = RunTool({"export", original, "--format", "ini"});
  ASSERT_EQ(first.status, 0) << first.err;
  ToolRun import = RunTool({"import", copy, "--format", "ini"}, first.out);
  ASSERT_EQ(import.status, 0) << import.err;
  ToolRun second = RunTool({"export", copy, "--format", "ini"});
  EXPECT_EQ(second.out, first.out);
  auto a = ReadCfg(original);
  auto b = ReadCfg(copy);
  ASSERT_NE(b, nullptr);
  // Attributes are skipped here: "Number" and "Negative" have attribute 1 in the original and 0 in
  // the copy.
  ExpectSameRecords(*a, *b, false);
  for (const auto& section : b->sections) {
    // Pins the loss down: every key must come back as plain text, even one whose value looks like
    // a number.
    for (const auto& key : section.keys) EXPECT_EQ(key.attribute, 0);
  }
}

TEST(RoundTripTest, EachEightBitCodePageKeepsAllBytes) {
  std::string all_bytes;
  // Starts at 1, so the string has 255 bytes and leaves out only the zero byte.
  for (int byte = 1; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
  CfgFixture fixture;
  fixture.sections = {
      {all_bytes, all_bytes, {{all_bytes, all_bytes, 0, all_bytes}}}};
  for (const char* encoding : {"windows-1252", "iso-8859-1", "iso-8859-15"}) {
    TempDir dir;
    WriteBytes(dir.File("a.cfg"), EncodeFixture(fixture));
    for (const char* format : {"json", "ini"}) {
      ToolRun out = RunTool({"export", dir.File("a.cfg"), "--encoding",
                             encoding, "--format", format});
      ASSERT_EQ(out.status, 0) << encoding << " " << format << ": " << out.err;
      // The directory is shared by both formats, so the ini pass imports over the b.cfg left by
      // the json pass and must still end with the same bytes.
      ToolRun in = RunTool({"import", dir.File("b.cfg"), "--encoding", encoding,
                            "--format", format},
                           out.out);
      ASSERT_EQ(in.status, 0) << encoding << " " << format << ": " << in.err;
      EXPECT_EQ(ReadBytes(dir.File("b.cfg")), ReadBytes(dir.File("a.cfg")))
          << encoding << " " << format;
    }
  }
}

TEST(RoundTripTest, Utf8FilesPassThroughAndOthersAreRefused) {
  CfgFixture fixture;
  // The literal is split before "e" because a hex escape takes in every hex digit that follows:
  // "\x9fe" would be read as one escape.
  fixture.sections = {
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       "",
       {{"K", "\xe2\x82\xac", 0, ""}}}};
  TempDir dir;
  WriteBytes(dir.File("a.cfg"), EncodeFixture(fixture));
  ToolRun out = RunTool({"export", dir.File("a.cfg"), "--encoding", "utf-8"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.out.find("\"Gr\xc3\xb6\xc3\x9f"
                         "e\""),
            std::string::npos);
  ToolRun in =
      RunTool({"import", dir.File("b.cfg"), "--encoding", "utf-8"}, out.out);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(ReadBytes(dir.File("b.cfg")), ReadBytes(dir.File("a.cfg")));

  // A windows-1252 text read as UTF-8 is refused, not mangled.
  fixture.sections = {{"Caf\xe9", "", {}}};
  // In UTF-8 the byte e9 opens a three-byte sequence, and here the name ends right after it.
  WriteBytes(dir.File("c.cfg"), EncodeFixture(fixture));
  ToolRun bad = RunTool({"export", dir.File("c.cfg"), "--encoding", "utf-8"});
  EXPECT_EQ(bad.status, 6);
  // Output must be empty on failure, so that no partial export can be taken for a whole one. The
  // message counts sections from 1.
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("section 1: the name is not valid UTF-8"),
            std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace morvalt_test
