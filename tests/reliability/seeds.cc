// How the seeds are made. The scripts' argument bytes are indices into the
// runner's fixed choices (api_script.cc): names 0 "S", 1 "s", 4 "\xC4x",
// 5 "\xE4X", 13 "K", 14 "k", 18 a closing tag, 21 null; values 1 "0",
// 3 "42", 10 "abc", 11 a closing tag; passwords 0 "", 1 "pw", 2 "PW",
// 4 too long; spellings 0 f0.cfg, 1 ./f0.cfg, 2 F0.cfg, 4 a missing folder.

#include "reliability/seeds.h"

#include <morvalt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "reliability/api_script.h"
#include "reliability/open_round_trip.h"
#include "support/format_files.h"

namespace morvalt_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// A file the library writes: `fill` makes the changes on the open handle.
template <typename Fill>
std::string Written(const std::string& dir, const char* password, Fill fill) {
  const std::string path = dir + "/seed.cfg";
  std::remove(path.c_str());
  cfgCloseAll();
  const unsigned long h = cfgOpenFile(path.c_str(), password);
  if (h > 1) fill(h);
  cfgCloseAll();
  std::string bytes = ReadAll(path);
  std::remove(path.c_str());
  return bytes;
}

void Sample(unsigned long h) {
  cfgSetMemo(h, "file memo");
  cfgSetValue(h, "Main", "Port", 42L);
  cfgSetValue(h, "Main", "Title", "Front desk", 0);
  cfgSetKeyMemo(h, "Main", "Port", "TCP port");
  cfgSetValue(h, "Other", "Empty", "", 0);
  cfgSetSectionMemo(h, "Other", "second section");
}

}  // namespace

std::vector<SeedFile> SeedTexts() {
  return {
      {"sample",
       "<cfg:mem></cfg:mem><sec:nam>Main</sec:nam><sec:mem></sec:mem>"
       "<key:nam>Port</key:nam><key:val>42</key:val><key:att>1</key:att>"
       "<key:mem>TCP port</key:mem>"},
      {"empty", ""},
      {"memo-only", "<cfg:mem>m</cfg:mem>"},
      {"attribute-before-value",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>k</key:nam>"
       "<key:att>1</key:att><key:val>x</key:val>"},
      {"memo-late",
       "<sec:nam>S</sec:nam><cfg:mem>m</cfg:mem><sec:nam>T</sec:nam>"
       "<key:nam>k</key:nam>"},
      {"value-before-key",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:val>v</key:val>"
       "<key:nam>k</key:nam>"},
      {"key-element-after-section",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>k</key:nam>"
       "<sec:nam>T</sec:nam><key:mem>m</key:mem>"},
      {"missing-close", "<cfg:mem></cfg:mem><sec:nam>S"},
      {"stray", "<cfg:mem></cfg:mem>stray"},
      {"namesakes",
       "<cfg:mem></cfg:mem><sec:nam>A</sec:nam><key:nam>k</key:nam>"
       "<key:nam>K</key:nam><sec:nam>a</sec:nam><key:nam>k</key:nam>"},
  };
}

std::vector<SeedFile> SeedFiles(const std::string& dir) {
  std::vector<SeedFile> seeds;
  seeds.push_back({"empty", Written(dir, "", [](unsigned long) {})});
  seeds.push_back(
      {"empty-password", Written(dir, kSeedPassword, [](unsigned long) {})});
  seeds.push_back({"sample", Written(dir, "", Sample)});
  seeds.push_back({"sample-password", Written(dir, kSeedPassword, Sample)});
  seeds.push_back({"namesakes", Written(dir, "", [](unsigned long h) {
                     cfgSetValue(h, "A", "k", "1", 1);
                     cfgSetValue(h, "A", "K2", "2", 0);
                     cfgEditKeyName(h, "A", "K2", "K");
                     cfgSetValue(h, "B", "k", "3", 0);
                     cfgEditSectionName(h, "B", "a");
                   })});
  seeds.push_back({"code-page", Written(dir, "", [](unsigned long h) {
                     cfgSetValue(h, "\xC4rger", "\x8Aule", "\xFF\x9F", 0);
                     cfgSetValue(h, "\xE4RGER", "\x9AULE", "-2147483648", 1);
                     cfgSetKeyMemo(h, "\xC4rger", "\x8Aule", "\xD7\xF7\xDF");
                   })});
  seeds.push_back({"tags-in-texts", Written(dir, "", [](unsigned long h) {
                     cfgSetMemo(h, "<sec:nam>x</sec:nam><key:val>");
                     cfgSetValue(h, "<cfg:mem>", "</cfg:mem>",
                                 "</key:nam></key:mem>", 0);
                     cfgSetSectionMemo(h, "<cfg:mem>", "</key:val>");
                   })});
  seeds.push_back({"many-keys", Written(dir, "", [](unsigned long h) {
                     for (int i = 0; i < 60; ++i) {
                       const std::string n = std::to_string(i);
                       cfgSetValue(h, ("S" + std::to_string(i % 4)).c_str(),
                                   ("k" + n).c_str(), n.c_str(), i % 2);
                     }
                   })});

  for (const SeedFile& text : SeedTexts()) {
    seeds.push_back({"v2-" + text.name, Version20File(text.bytes)});
  }
  seeds.push_back({"v1-sample", Version10File(SeedTexts()[0].bytes)});

  const std::string sample = seeds[2].bytes;
  seeds.push_back({"cut-header", sample.substr(0, 29)});
  seeds.push_back({"cut-body", sample.substr(0, sample.size() - 3)});
  std::string flipped = sample;
  flipped[flipped.size() / 2] ^= 0x20;
  seeds.push_back({"flipped-body", flipped});
  std::string claims_more = sample;
  claims_more[18] = 100;  // a text length far beyond the body
  seeds.push_back({"claims-long-text", claims_more});
  return seeds;
}

std::vector<SeedScript> SeedScripts() {
  using Op = ScriptOp;
  std::vector<SeedScript> scripts;
  auto add = [&](const char* name, const ScriptWriter& writer) {
    scripts.push_back({name, writer.bytes()});
  };
  // Handles: 0 is the first handle given, 1 the second; one past the last
  // given are 0, 1 and a handle not given yet.
  add("values", ScriptWriter()
                    .Op(Op::kOpen, {0, 0})
                    .Op(Op::kSetValue, {0, 0, 14, 3, 1})
                    .Op(Op::kSetValue, {0, 1, 13, 10, 0})  // the same key
                    .Op(Op::kSetValue, {0, 4, 14, 1, 1})
                    .Op(Op::kGetValue, {0, 5, 13, 0})  // other case
                    .Op(Op::kGetValue, {0, 0, 14, 1})
                    .Op(Op::kSetLongValue, {0, 0, 15, 6})  // out of range
                    .Op(Op::kSetLongValue, {0, 0, 15, 5})
                    .Op(Op::kGetValue, {0, 0, 15, 2})
                    .Op(Op::kSetValue, {0, 18, 14, 3, 0})  // refused name
                    .Op(Op::kSetValue, {0, 0, 14, 11, 0})  // refused value
                    .Op(Op::kSetValue, {0, 21, 14, 3, 0})  // null section
                    .Op(Op::kCloseAll)
                    .Op(Op::kOpen, {0, 0})
                    .Op(Op::kGetValue, {1, 0, 14, 0})
                    .Op(Op::kCheckFiles));
  // Each pair of names that match, and of those that only look alike: set
  // under one, read under the other. Names 6/7 S caron, 17/11 Y diaeresis,
  // 8/9 multiplication and division signs, 10 sharp s, 2/3 "Sec"/"sEC".
  ScriptWriter folding;
  folding.Op(Op::kOpen, {0, 0});
  static const uint8_t kPairs[][2] = {{0, 1},   {2, 3},   {4, 5},
                                      {6, 7},   {17, 11}, {8, 9},
                                      {10, 12}, {13, 14}, {15, 16}};
  for (const auto& pair : kPairs) {
    folding.Op(Op::kSetValue, {0, pair[0], 14, 10, 0})
        .Op(Op::kGetValue, {0, pair[1], 13, 0})
        .Op(Op::kSetValue, {0, 0, pair[0], 3, 1})
        .Op(Op::kGetValue, {0, 1, pair[1], 1});
  }
  add("case-folding", folding.Op(Op::kCheckFiles));
  add("memos", ScriptWriter()
                   .Op(Op::kOpen, {0, 1})
                   .Op(Op::kSetValue, {0, 0, 14, 3, 0})
                   .Op(Op::kSetMemo, {0, 0, 0, 1})
                   .Op(Op::kSetMemo, {1, 0, 1, 0, 2})
                   .Op(Op::kSetMemo, {2, 0, 1, 13, 1})
                   .Op(Op::kSetMemo, {2, 0, 1, 14, 5})  // refused memo
                   .Op(Op::kSetMemo, {1, 0, 4, 0, 1})   // missing section
                   .Op(Op::kGetMemo, {0, 0, 0, 0})
                   .Op(Op::kGetMemo, {1, 0, 1, 0})
                   .Op(Op::kGetMemo, {2, 0, 0, 13})
                   .Op(Op::kGetMemo, {2, 1, 0, 13})  // invalid handle
                   .Op(Op::kCheckFiles));
  add("erase-rename", ScriptWriter()
                          .Op(Op::kOpen, {0, 0})
                          .Op(Op::kSetValue, {0, 0, 14, 3, 0})
                          .Op(Op::kSetValue, {0, 2, 14, 3, 0})
                          .Op(Op::kSetValue, {0, 2, 15, 3, 0})
                          .Op(Op::kEditSectionName, {0, 3, 0})  // namesake
                          .Op(Op::kEditKeyName, {0, 1, 15, 13})
                          .Op(Op::kEraseKey, {0, 0, 13})
                          .Op(Op::kEraseKey, {0, 4, 13})  // missing section
                          .Op(Op::kEraseKey, {0, 0, 20})  // missing key
                          .Op(Op::kEraseSection, {0, 1})
                          .Op(Op::kEraseSection, {0, 10})
                          .Op(Op::kEditSectionName, {0, 0, 18})  // refused
                          .Op(Op::kEditKeyName, {0, 0, 14, 19})  // refused
                          .Op(Op::kCheckFiles));
  add("walks", ScriptWriter()
                   .Op(Op::kOpen, {0, 0})
                   .Op(Op::kOpen, {3, 0})
                   .Op(Op::kSetValue, {0, 0, 14, 3, 0})
                   .Op(Op::kSetValue, {0, 0, 13, 3, 0})
                   .Op(Op::kSetValue, {0, 2, 14, 3, 0})
                   .Op(Op::kSetValue, {1, 0, 14, 3, 0})
                   .Op(Op::kFirstSection, {0})    // position 0
                   .Op(Op::kNextSection, {0, 0})  // position 1
                   .Op(Op::kFirstKey, {0, 0})     // position 2
                   .Op(Op::kNextKey, {0, 0, 2})
                   .Op(Op::kNextKey, {0, 2, 2})          // other section named
                   .Op(Op::kNextSection, {1, 0})         // foreign position
                   .Op(Op::kNextSection, {0, 2})         // a key position
                   .Op(Op::kNextKey, {0, 0, 0})          // a section position
                   .Op(Op::kEditSectionName, {0, 0, 4})  // walked section
                   .Op(Op::kNextKey, {0, 4, 2})
                   .Op(Op::kEraseSection, {0, 2})
                   .Op(Op::kNextSection, {0, 1})     // stale
                   .Op(Op::kNextSection, {0, 4})     // null
                   .Op(Op::kNextSection, {0, 5, 9})  // made up
                   .Op(Op::kClose, {0})
                   .Op(Op::kNextSection, {0, 0})  // closed
                   .Op(Op::kFirstSection, {1}));
  add("passwords-and-sharing",
      ScriptWriter()
          .Op(Op::kOpen, {0, 1})
          .Op(Op::kOpen, {0, 1})  // shared, two references
          .Op(Op::kOpen, {0, 2})  // other letter case: wrong
          .Op(Op::kOpen, {1, 1})  // another spelling of the same file
          .Op(Op::kOpen, {2, 1})  // another file on POSIX
          .Op(Op::kSetValue, {0, 0, 14, 3, 0})
          .Op(Op::kSetPassword, {0, 4})  // too long
          .Op(Op::kSetPassword, {0, 7})  // block too large
          .Op(Op::kSetPassword, {0, 6})
          .Op(Op::kClose, {0})
          .Op(Op::kSetValue, {0, 0, 13, 3, 0})  // one reference left
          .Op(Op::kClose, {0})
          .Op(Op::kCloseAll)
          .Op(Op::kOpen, {0, 1})  // the old password no longer opens it
          .Op(Op::kOpen, {0, 6})
          .Op(Op::kOpen, {4, 0})  // folder missing
          .Op(Op::kOpen, {3, 4})  // new path, password too long
          .Op(Op::kOpenNullPath, {0})
          .Op(Op::kCheckFiles));
  // Two spellings of one file see each other's changes: each change merges
  // the other's first, walks go on across it, a record it erases leaves a
  // stale position, and a password one sets keeps the other from saving.
  add("spellings",
      ScriptWriter()
          .Op(Op::kOpen, {0, 0})
          .Op(Op::kOpen, {1, 0})
          .Op(Op::kSetValue, {0, 0, 14, 3, 0})
          .Op(Op::kSetValue, {1, 2, 13, 10, 0})  // merges the first's key
          .Op(Op::kSetValue, {0, 0, 13, 1, 0})   // merges section "Sec"
          .Op(Op::kFirstSection, {0})            // position 0
          .Op(Op::kNextSection, {0, 0})          // position 1: "Sec"
          .Op(Op::kFirstKey, {1, 0})             // position 2: "k"
          .Op(Op::kEraseSection, {1, 2})         // merges "K" first
          .Op(Op::kNextKey, {1, 0, 2})           // goes on to "K"
          .Op(Op::kSetMemo, {0, 0, 0, 0, 1})     // "Sec" goes
          .Op(Op::kNextSection, {0, 1})          // stale
          .Op(Op::kNextSection, {0, 0})
          .Op(Op::kOpen, {1, 0})  // shared: merges the memo
          .Op(Op::kSetPassword, {1, 1})
          .Op(Op::kSetValue, {0, 0, 14, 10, 0})  // cannot read it: false
          .Op(Op::kSetPassword, {0, 1})  // still reads it under "": false
          .Op(Op::kOpen, {0, 1})         // shared, cannot refresh
          .Op(Op::kCheckFiles)
          .Op(Op::kClose, {0})
          .Op(Op::kClose, {0})
          .Op(Op::kOpen, {0, 1})                // reads it under "pw"
          .Op(Op::kSetValue, {2, 0, 15, 3, 0})  // a third handle
          .Op(Op::kSetValue, {1, 0, 15, 1, 0})  // reads it under "pw" too
          .Op(Op::kCloseAll)
          .Op(Op::kOpen, {0, 1})
          .Op(Op::kCheckFiles));
  return scripts;
}

}  // namespace morvalt_test
