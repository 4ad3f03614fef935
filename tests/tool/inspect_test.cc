// check and info on sound and damaged files: each kind of damage is named,
// told apart from what the library still opens, and sets exit status 4.

#include <gtest/gtest.h>

#include <functional>

#include "persist/compression.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "support/file_bytes.h"
#include "support/posix_only.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Builds configuration files in memory, damages them in chosen places, runs the tool's check and
// info on them, and compares exit status and output with what each file deserves. Image assembles
// a version 2.0 file as header, compressed body and password block; the cases then alter its
// bytes, lie in its header or hand it odd text, and a few build a file by hand. Statuses expected
// here are 0 for a sound file or one that only earns a note, 3 for a missing file, 4 for damage
// and 5 for a wrong password. The check table also compares the file afterwards, since checking
// must not change it.
constexpr char kText[] =
    "<cfg:mem></cfg:mem><sec:nam>Main</sec:nam><sec:mem></sec:mem>"
    "<key:nam>Port</key:nam><key:val>42</key:val><key:att>1</key:att>"
    "<key:mem>TCP port</key:mem><key:nam>Title</key:nam>"
    "<key:val>Front desk</key:val><key:att>0</key:att><key:mem></key:mem>";

// The buffer starts at the largest size the stream may need. size goes in as the room available
// and comes back as the bytes used, so the string is cut to it at the end; otherwise the zero
// bytes left over would count as part of the body.
std::string Compressed(const std::string& bytes) {
  std::string out(morvalt::CompressedSizeBound(bytes.size()), '\0');
  size_t size = out.size();
  EXPECT_TRUE(morvalt::CompressLevel9(
                  bytes, reinterpret_cast<unsigned char*>(&out[0]), &size)
                  .ok());
  out.resize(size);
  return out;
}

// A version 2.0 file of `text`, with the header's text length `length`
// (-1: the real one).
std::string Image(std::string text, const std::string& password = "",
                  int64_t length = -1) {
  // The steps depend on each other: the real length is that of the plain text, scrambling comes
  // before compression, and the header needs the compressed size. Scrambling works in place, which
  // is why text is taken by value.
  size_t real = text.size();
  morvalt::ScrambleBodyText(&text[0], text.size(), password);
  std::string body = Compressed(text);
  std::string image(morvalt::kHeaderSize, '\0');
  morvalt::EncodeHeader(static_cast<uint32_t>(length < 0 ? real : length),
                        static_cast<uint32_t>(body.size()),
                        reinterpret_cast<unsigned char*>(&image[0]));
  // For an empty password the block is empty too, so such a file ends with its body. The expected
  // lengths of the cut-short case below rely on that.
  std::string block;
  EXPECT_TRUE(morvalt::EncodePasswordBlock(password, &block).ok());
  return image + body + block;
}

// One file to check and what check must say of it. bytes is called once, when the loop reaches the
// case. The name is more than a label: the loop gives the tool the password "pw" when the name
// contains "password".
struct Damage {
  const char* name;
  std::function<std::string()> bytes;
  int status;
  std::string line;  // expected in the output
};

// Warnings are for files that still open and errors for files that do not, yet both exit with 4; a
// note leaves the status at 0. Each expected line is searched for anywhere in the output, so a
// case may give just the telling part of a message.
TEST(CheckTest, NamesEachKindOfDamage) {
  // The unprotected file from which many cases start. Its text is 244 bytes long and in the form a
  // save writes, so a finding comes from the change a case makes and not from the text itself.
  const std::string sound = Image(kText);
  const Damage kCases[] = {
      {"sound", [&] { return sound; }, 0, "@: ok (1 section, 2 keys)"},
      {"empty configuration", [] { return EncodeFixture(CfgFixture{}); }, 0,
       "@: ok (0 sections, 0 keys)"},
      {"short", [] { return std::string("QRNCFG v2.0"); }, 4,
       "@: error: not a configuration file: shorter than its header (the file "
       "cannot be opened)"},
      {"magic", [&] { return "QRNCFG v3.0" + sound.substr(11); }, 4,
       "error: not a configuration file: bad header magic"},
      {"padding",
       [&] {
         // Cases edit a copy, because sound is captured by reference and shared with the cases
         // after this one.
         std::string b = sound;
         b[26] = 'x';
         return b;
       },
       4,
       "@: warning: header byte 26 is 0x78 where it should be 0 (the file "
       "opens, but no save writes this)"},
      {"digit",
       [&] {
         std::string b = sound;
         // The byte stored is 200 even where char is signed; the cast only avoids a narrowing
         // conversion.
         b[18] = static_cast<char>(200);
         return b;
       },
       4, "warning: text length digit 3 is 200, above 126"},
      {"body cut short", [&] { return sound.substr(0, sound.size() - 5); }, 4,
       "@: error: the file is cut short: the header gives a body length of " +
           std::to_string(sound.size() - 30) + " bytes, but only " +
           std::to_string(sound.size() - 35) +
           " bytes follow the header (the file cannot be opened)\n"},
      {"warning beside an error",
       [&] {
         std::string b = sound;
         b[26] = 'x';
         // The flipped bit lies in the compressed body, which makes the file unreadable. The
         // warning about byte 26 must then drop its claim that the file opens and say only that no
         // save writes this.
         b[b.size() - 8] = static_cast<char>(b[b.size() - 8] ^ 0x10);
         return b;
       },
       4,
       "@: warning: header byte 26 is 0x78 where it should be 0 (no save "
       "writes this)\n"},
      {"body length past the end",
       [&] {
         std::string b = sound;
         // Raises one digit of the body length, so the header promises more than the file holds.
         // The expected text leaves out both numbers and matches whatever length results.
         b[21] = static_cast<char>(b[21] + 1);
         return b;
       },
       4, "bytes, but only"},
      {"text longer than declared", [] { return Image(kText, "", 100); }, 4,
       "error: the body inflates past its declared length of 100 bytes"},
      {"text shorter than declared",
       [] { return Image(kText, "", sizeof kText - 1 + 10); }, 4,
       "warning: the body inflates to 244 bytes where the header gives 254"},
      {"bytes after the body stream",
       [&] {
         std::string text = kText;
         // The header counts the four bytes of "junk" as body, so the file's size agrees with it.
         // They show up only because the compressed stream ends before the declared body does.
         std::string body = Compressed(text) + "junk";
         std::string b(30, '\0');
         morvalt::EncodeHeader(static_cast<uint32_t>(text.size()),
                               static_cast<uint32_t>(body.size()),
                               reinterpret_cast<unsigned char*>(&b[0]));
         return b + body;
       },
       4, "warning: 4 bytes follow the end of the body's compressed stream"},
      {"password block damaged",
       [] {
         std::string b = Image(kText, "pw");
         // The body stays intact and the right password is given, so the error can come only from
         // the last byte of the block.
         b.back() = static_cast<char>(b.back() ^ 0x40);
         return b;
       },
       4, "error: damaged password block"},
      {"longer than its header allows",
       [&] { return sound + std::string(300, 'x'); }, 4,
       "@: error: the file is longer than its header says: " +
           std::to_string(sound.size() + 300) +
           " bytes where its header allows at most " +
           std::to_string(sound.size() + 256) +
           " (the file cannot be opened)\n"},
      {"bytes after the password block",
       [] { return Image(kText, "pw") + "xyz"; }, 4,
       "warning: 3 bytes follow the password block"},
      {"missing closing tag",
       [] {
         // The text stops right after <sec:mem>. Its length and compression are correct, so only
         // parsing the text can find the damage.
         return Image("<cfg:mem></cfg:mem><sec:nam>Main</sec:nam><sec:mem>");
       },
       4, "error: body text: missing closing tag </sec:mem>"},
      {"zero byte in the text",
       [] {
         // The zero byte is added as a counted string, since in a literal it would end the text.
         // It follows the 244 bytes of kText and so stands at offset 244, counted from 0; the "x"
         // puts text after it.
         std::string text = std::string(kText) + std::string(1, '\0') + "x";
         return Image(text);
       },
       4, "warning: the body text has a zero byte at offset 244"},
      {"not as a save writes it",
       [] {
         // Readable text that a save would write differently, which is no damage. The memo takes
         // 19 bytes and the section name 20, so the next tag starts at offset 39. A save puts
         // <sec:mem> there; the "<" agrees, and "k" against "s" at offset 40 is the first
         // difference.
         return Image(
             "<cfg:mem></cfg:mem><sec:nam>S</sec:nam>"
             "<key:nam>K</key:nam><key:val>007</key:val>"
             "<key:att>01</key:att>");
       },
       0,
       "@: note: the body text differs from what a save writes from byte 40"},
      {"version 1.0",
       [] {
         // A version 1.0 header holds the text length as decimal digits from byte 15, here "244",
         // and is filled with zero bytes up to 30. It gives no body length, and the text is
         // compressed without being scrambled.
         std::string text = kText;
         std::string header = "QRNCFG v1.0    " + std::to_string(text.size());
         header.resize(30, '\0');
         return header + Compressed(text);
       },
       0, "@: note: version 1.0 file"},
  };
  for (const Damage& c : kCases) {
    // A fresh folder for each case, so no file is left over from the one before.
    TempDir dir;
    std::string path = dir.File("f.cfg");
    std::string bytes = c.bytes();
    WriteBytes(path, bytes);
    ToolCall call;
    call.args = {"check", path};
    if (std::string(c.name).find("password") != std::string::npos) {
      call.env = {{"MORVALT_PASSWORD", "pw"}};
    }
    std::string line = c.line;
    // Puts the real path in place of each "@". The search starts from the front every time, so it
    // ends only if the path itself contains no "@".
    for (size_t at; (at = line.find('@')) != std::string::npos;) {
      line.replace(at, 1, path);
    }
    ToolRun run = RunTool(call);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(line), std::string::npos) << c.name << "\n"
                                                     << run.out << run.err;
    // Holds for every case, whatever its expected line: one output may not say both that the file
    // opens and that it cannot be opened.
    EXPECT_FALSE(run.out.find("(the file opens") != std::string::npos &&
                 run.out.find("cannot be opened") != std::string::npos)
        << c.name << ": a warning says the file opens beside an error\n"
        << run.out;
    EXPECT_EQ(ReadBytes(path), bytes) << c.name;
  }
}

// The password reads the body; without one the parts are checked, which is
// a sound result, and it is never asked for, also on a terminal.
TEST(CheckTest, ChecksTheBodyOnlyWithTheGivenPassword) {
  TempDir dir;
  std::string path = dir.File("f.cfg");
  WriteBytes(path, Image(kText, "pw"));
  ToolCall call;
  call.args = {"check", path};
  call.env = {{"MORVALT_PASSWORD", "nope"}};
  ToolRun run = RunTool(call);
  // A wrong password is a status of its own, 5, and not damage: the file may be perfectly sound.
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err, "morvalt: " + path + ": wrong password\n");
  call.env = {{"MORVALT_PASSWORD", "pw"}};
  EXPECT_EQ(RunTool(call).out, path + ": ok (1 section, 2 keys)\n");

  const std::string without =
      path +
      ": note: it has a password and none was given, so its body is not "
      "checked\n" +
      path + ": ok (header and password block)\n";
  call.env = {};
  run = RunTool(call);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, without);
  if (!kPosix) return;  // no pseudo-terminal on Windows 7 and Wine
  // No answers are supplied to the terminal, and the output must not contain a password prompt.
  run = RunToolOnTerminal(call, {}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("Password"), std::string::npos) << run.out;
}

// Each file is checked whatever the others gave; the status is the highest.
TEST(CheckTest, ChecksSeveralFilesAndExitsWithTheHighestStatus) {
  TempDir dir;
  const std::string sound = dir.File("sound.cfg");
  const std::string protected_file = dir.File("protected.cfg");
  const std::string damaged = dir.File("damaged.cfg");
  const std::string noted = dir.File("noted.cfg");
  const std::string missing = dir.File("missing.cfg");
  WriteBytes(sound, Image(kText));
  WriteBytes(protected_file, Image(kText, "pw"));
  std::string cut = Image(kText);
  WriteBytes(damaged, cut.substr(0, cut.size() - 5));
  // This text lacks the section's memo tags, so check gives it a note and status 0. The quiet
  // cases need such a file to show that notes are left out as well.
  WriteBytes(noted, Image("<cfg:mem></cfg:mem><sec:nam>S</sec:nam>"));

  // One command line with several files. A missing file is reported on standard error and adds no
  // line to out, so in the case of a damaged and a missing file, 4 wins over 3 while both messages
  // appear.
  struct Case {
    std::vector<std::string> files;
    bool quiet;
    int status;
    std::vector<std::string> out;  // the lines' starts, in order
    std::string err;
  };
  const Case kCases[] = {
      {{sound, protected_file},
       false,
       0,
       {sound + ": ok (1 section, 2 keys)", protected_file + ": ok"},
       ""},
      {{sound, damaged, sound},
       false,
       4,
       {sound + ": ok", damaged + ": error: the file is cut short",
        sound + ": ok"},
       ""},
      {{missing, sound},
       false,
       3,
       {sound + ": ok"},
       "morvalt: cannot open " + missing},
      {{damaged, missing},
       false,
       4,
       {damaged + ": error:"},
       "morvalt: cannot open " + missing},
      {{sound, noted, damaged, protected_file},
       true,
       4,
       {damaged + ": error: the file is cut short"},
       ""},
      {{sound, noted}, true, 0, {}, ""},
  };
  for (const Case& c : kCases) {
    ToolCall call;
    call.args = {"check"};
    if (c.quiet) call.args.push_back("--quiet");
    call.args.insert(call.args.end(), c.files.begin(), c.files.end());
    ToolRun run = RunTool(call);
    std::string trace = call.args[1] + " ... (" +
                        std::to_string(c.files.size()) + " files)\n" + run.out +
                        run.err;
    EXPECT_EQ(run.status, c.status) << trace;
    size_t at = 0;
    size_t lines = 0;
    for (const std::string& line : c.out) {
      // Each search starts at the previous match, which checks the order. With sound, damaged,
      // sound, the third search begins at the damaged file's line and so can find only the second
      // "ok".
      at = run.out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
    // Without --quiet, further lines such as notes are allowed. With it the count must be exact:
    // sound and noted files print nothing at all.
    for (char ch : run.out) lines += ch == '\n';
    if (c.quiet) {
      EXPECT_EQ(lines, c.out.size()) << trace;
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << trace;
    } else {
      // Compares only the start of the message; what follows the path is left open.
      EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << trace;
    }
  }

  // One given password serves the files that have one; the others are
  // read without it.
  ToolCall call;
  call.args = {"check", sound, protected_file};
  call.env = {{"MORVALT_PASSWORD", "pw"}};
  ToolRun run = RunTool(call);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, sound + ": ok (1 section, 2 keys)\n" + protected_file +
                         ": ok (1 section, 2 keys)\n");
}

TEST(InfoTest, PrintsTheFactsOfAFile) {
  TempDir dir;
  std::string path = dir.File("f.cfg");
  std::string bytes = Image(kText, "pw");
  WriteBytes(path, bytes);
  std::string block;
  ASSERT_TRUE(morvalt::EncodePasswordBlock("pw", &block).ok());
  // What remains after the 30 bytes of header and the password block is the body, whose compressed
  // size is not written down here.
  size_t body = bytes.size() - 30 - block.size();
  const std::string facts = "file:        " + path +
                            "\n"
                            "version:     2.0\n"
                            "file size:   " +
                            std::to_string(bytes.size()) +
                            " bytes\n"
                            "text length: 244 bytes\n"
                            "body length: " +
                            std::to_string(body) +
                            " bytes\n"
                            "password:    yes (block of " +
                            std::to_string(block.size()) + " bytes)\n";
  ToolCall call;
  call.args = {"info", path};
  call.env = {{"MORVALT_PASSWORD", "pw"}};
  ToolRun run = RunTool(call);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, facts +
                         "sections:    1\n"
                         "keys:        2\n");

  // Without the password: the header's facts, and no counts.
  call.env = {};
  run = RunTool(call);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, facts +
                         "sections:    not counted (no password given)\n"
                         "keys:        not counted (no password given)\n");
  // The output does contain the word "password", but that has no "pw" in it, so a match would mean
  // the password was printed. The path is printed too and must not contain those letters either.
  EXPECT_EQ(run.out.find("pw"), std::string::npos);

  // A file that cannot be opened has no facts to give.
  WriteBytes(path, Image(kText, "", 100));
  run = RunTool({"info", path});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "morvalt: " + path +
                         ": the body inflates past its declared length of 100 "
                         "bytes\n");
}

}  // namespace
}  // namespace morvalt_test
