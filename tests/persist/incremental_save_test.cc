// Bodies compressed from a checkpoint are byte for byte zlib's compress2 of
// the whole text: thousands of random edits of texts of many kinds and
// lengths, with and without passwords, and saves of real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "persist/file_image.h"
#include "persist/incremental_deflate.h"
#include "persist/locked_edit.h"
#include "persist/persist_test_util.h"
#include "persist/save.h"
#include "persist/scramble.h"
#include "store/records.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::ZlibCompress;

// What the texts are made of: tagged text as the saves write it, bytes that
// do not compress (stored blocks), and long runs of one byte (the longest
// matches).
enum class Kind { kTagged, kNoise, kRuns };

class Texts {
 public:
  explicit Texts(uint32_t seed) : random_(seed) {}

  size_t Below(size_t bound) {
    return bound == 0
               ? 0
               : std::uniform_int_distribution<size_t>(0, bound - 1)(random_);
  }

  std::string Make(Kind kind, size_t length) {
    std::string text;
    while (text.size() < length) {
      switch (kind) {
        case Kind::kTagged:
          text += Below(8) == 0 ? "<sec:nam>" : "<key:nam>";
          text += Word();
          text += "</key:nam><key:val>";
          text += Below(3) == 0 ? std::to_string(Below(100000)) : Word();
          text += "</key:val><key:att>0</key:att><key:mem></key:mem>";
          break;
        case Kind::kNoise:
          text += static_cast<char>(1 + Below(255));
          break;
        case Kind::kRuns:
          text.append(1 + Below(600), static_cast<char>('a' + Below(3)));
          break;
      }
    }
    text.resize(length);
    return text;
  }

  // One edit as a host makes them: a value or name changed to another of
  // any length, a key added or erased, the text's end grown or cut. With
  // `near_end` distances given, the edits keep to the end: keys appended,
  // changes within the farthest distance, and changes on either side of the
  // point each distance stands at.
  void Edit(Kind kind, std::string* text,
            const std::vector<size_t>& near_end = {}) {
    const size_t size = text->size();
    if (!near_end.empty() && Below(3) == 0) {
      *text += Make(kind, 1 + Below(120));
      return;
    }
    // Half the edits fall in the last quarter, where checkpoints help most.
    size_t at = Below(2) == 0 ? size - Below(size / 4 + 1) : Below(size + 1);
    if (!near_end.empty()) {
      const size_t distance = near_end[Below(near_end.size())];
      at = Below(2) == 0 ? size - Below(std::min(size, 2 * distance) + 1)
                         : size - std::min(size, distance + Below(4)) +
                               std::min<size_t>(1, distance);
      at = std::min(at, size);
    }
    switch (Below(5)) {
      case 0:  // a byte changed
        if (at < size) (*text)[at] = static_cast<char>((*text)[at] ^ 1);
        break;
      case 1:  // an insert
        text->insert(at, Make(kind, 1 + Below(300)));
        break;
      case 2:  // an erase
        text->erase(at, 1 + Below(300));
        break;
      case 3:  // a rename: a stretch replaced by one of another length
        text->replace(at, Below(40), Make(kind, Below(40)));
        break;
      default:  // a key appended at the end, or the end cut
        if (Below(2) == 0) {
          *text += Make(kind, 1 + Below(200));
        } else {
          text->resize(size - std::min(size, Below(200)));
        }
        break;
    }
  }

  std::string Password() {
    static const char* const kPasswords[] = {
        "", "", "a", "aa", "Secret", "\xff\x01pass word"};
    return kPasswords[Below(6)];
  }

 private:
  std::string Word() {
    std::string word(1 + Below(12), ' ');
    for (char& c : word) c = static_cast<char>('a' + Below(26));
    return word;
  }

  std::mt19937 random_;
};

std::string Scrambled(std::string text, const std::string& password) {
  if (!text.empty()) ScrambleBodyText(&text[0], text.size(), password);
  return text;
}

struct EditRun {
  Kind kind;
  size_t min_length;  // of the first text
  size_t max_length;
  int sequences;
  int edits;
  size_t most_parts;      // checkpoints of a text at most
  bool near_end = false;  // edits that keep to the end (Texts::Edit)
};

// Test names and failures show the run's fields (gtest would otherwise print
// its bytes, padding included).
void PrintTo(const EditRun& run, std::ostream* os) {
  static const char* const kKinds[] = {"tagged", "noise", "runs"};
  *os << kKinds[static_cast<int>(run.kind)] << " texts of " << run.min_length
      << "-" << run.max_length << " bytes, " << run.sequences << " x "
      << run.edits << (run.near_end ? " edits near the end" : " edits")
      << ", at most " << run.most_parts << " checkpoints";
}

// Checkpoints at random gaps, at most `most_parts` of them, the memory bound
// lifted so that short texts get them too; and near the end at random
// distances, each two to five times the last, the first of them up to a
// quarter of the text, from a random shortest text on.
CheckpointSpacing RandomSpacing(Texts& texts, size_t length,
                                size_t most_parts) {
  CheckpointSpacing spacing;
  spacing.min_gap = 1 + texts.Below(length / 2 + 1);
  spacing.parts = 1 + texts.Below(most_parts);
  spacing.memory_share = 1e6;
  spacing.near_end.clear();
  if (texts.Below(4) > 0) spacing.near_end.push_back(0);
  size_t distance = 1 + texts.Below(length / 4 + 1);
  for (size_t n = texts.Below(5); n > 0; --n) {
    spacing.near_end.push_back(distance);
    distance *= 2 + texts.Below(4);
  }
  spacing.near_end_min_text = texts.Below(length / 2 + 1);
  return spacing;
}

// Spaced checkpoints alone.
CheckpointSpacing Spaced(size_t min_gap, size_t parts, double memory_share) {
  CheckpointSpacing spacing{min_gap, parts, memory_share};
  spacing.near_end.clear();
  return spacing;
}

class IncrementalDeflateTest : public ::testing::TestWithParam<EditRun> {};

TEST_P(IncrementalDeflateTest, EveryBodyIsCompress2OfTheWholeText) {
  const EditRun run = GetParam();
  size_t resumed = 0;
  size_t compressed = 0;
  for (int sequence = 0; sequence < run.sequences; ++sequence) {
    const uint32_t seed = 1000u * static_cast<uint32_t>(run.kind) +
                          static_cast<uint32_t>(sequence);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Texts texts(seed);
    std::string text =
        texts.Make(run.kind, run.min_length +
                                 texts.Below(run.max_length - run.min_length));
    std::string password = texts.Password();
    const CheckpointSpacing spacing =
        RandomSpacing(texts, text.size(), run.most_parts);
    const std::vector<size_t> near_end =
        run.near_end && !spacing.near_end.empty() ? spacing.near_end
                                                  : std::vector<size_t>{};
    IncrementalDeflate deflate(spacing);
    for (int edit = 0; edit < run.edits; ++edit) {
      SCOPED_TRACE("edit " + std::to_string(edit) + ", length " +
                   std::to_string(text.size()));
      const std::string scrambled = Scrambled(text, password);
      ASSERT_TRUE(deflate.Compress(scrambled).ok());
      ASSERT_EQ(deflate.text(), scrambled);
      // Compared whole: a difference anywhere is a wrong file.
      ASSERT_TRUE(deflate.body() == ZlibCompress(scrambled, 9));
      ++compressed;
      if (deflate.resumed_at() > 0) ++resumed;
      if (texts.Below(20) == 0) {
        password = texts.Password();  // scrambles from the first byte on
      } else if (texts.Below(10) > 0) {
        texts.Edit(run.kind, &text, near_end);
      }  // else saved again unchanged
    }
  }
  // The runs must really take streams up from checkpoints to prove anything.
  EXPECT_GT(resumed, compressed / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, IncrementalDeflateTest,
    ::testing::Values(EditRun{Kind::kTagged, 1, 6000, 80, 40, 6},
                      EditRun{Kind::kTagged, 20000, 200000, 5, 16, 12},
                      EditRun{Kind::kNoise, 1, 80000, 10, 16, 12},
                      EditRun{Kind::kRuns, 1, 150000, 10, 16, 12},
                      EditRun{Kind::kTagged, 1000, 30000, 10, 40, 3, true},
                      EditRun{Kind::kNoise, 1000, 12000, 6, 30, 3, true},
                      EditRun{Kind::kRuns, 1000, 20000, 6, 30, 3, true}));

// Checkpoints at every offset around the window's first slide (64 KiB less
// 262 bytes of lookahead), where a stream paused between pieces must still
// slide its window as a stream given everything at once does.
TEST(IncrementalDeflateSlideTest, CheckpointsAroundTheFirstSlide) {
  Texts texts(7);
  std::string text = texts.Make(Kind::kTagged, 70000);
  const std::string expected = ZlibCompress(text, 9);
  std::string changed = text;
  changed[68000] = '#';
  const std::string expected_changed = ZlibCompress(changed, 9);
  // A stream paused at a piece's end has taken all but the last 262 bytes
  // and at most one match more.
  for (size_t gap = 65536 - 40; gap <= 65536 + 300; gap += 2) {
    SCOPED_TRACE("checkpoint at " + std::to_string(gap));
    IncrementalDeflate deflate(Spaced(gap, 1000, 1e6));
    ASSERT_TRUE(deflate.Compress(text).ok());
    ASSERT_EQ(deflate.checkpoint_count(), 1u);
    ASSERT_TRUE(deflate.body() == expected);
    ASSERT_TRUE(deflate.Compress(changed).ok());
    ASSERT_EQ(deflate.resumed_at(), gap);
    ASSERT_TRUE(deflate.body() == expected_changed);
  }
}

TEST(IncrementalDeflateSpacingTest, CheckpointsFollowTheSpacingAndMemoryBound) {
  Texts texts(3);
  const std::string text = texts.Make(Kind::kTagged, 400000);
  struct Case {
    CheckpointSpacing spacing;
    size_t checkpoints;
  };
  const Case cases[] = {
      {Spaced(100000, 16, 1e6), 3},   // every 100 000 bytes
      {Spaced(1000, 8, 1e6), 7},      // every eighth of the text
      {Spaced(1000, 64, 0), 0},       // no memory for any
      {Spaced(1 << 20, 16, 0.3), 0},  // the text is shorter than the gap
  };
  for (const Case& c : cases) {
    IncrementalDeflate deflate(c.spacing);
    ASSERT_TRUE(deflate.Compress(text).ok());
    EXPECT_EQ(deflate.checkpoint_count(), c.checkpoints);
    EXPECT_EQ(deflate.resumed_at(), 0u);
  }
  // The bound on memory: with a share of twice the text's length, as many
  // checkpoints as fit in 800 000 bytes, and not one more.
  IncrementalDeflate bounded(Spaced(1000, 1000, 2.0));
  ASSERT_TRUE(bounded.Compress(text).ok());
  ASSERT_GT(bounded.checkpoint_count(), 0u);
  const size_t each = bounded.checkpoint_bytes() / bounded.checkpoint_count();
  EXPECT_LE(bounded.checkpoint_bytes(), 800000u);
  EXPECT_GT(bounded.checkpoint_bytes() + each, 800000u);
}

TEST(IncrementalDeflateResumeTest, ResumesAtTheLastCheckpointBeforeTheChange) {
  Texts texts(5);
  const std::string text = texts.Make(Kind::kTagged, 100000);
  // At 10 000, 20 000, ...
  IncrementalDeflate deflate(Spaced(10000, 1000, 1e6));
  ASSERT_TRUE(deflate.Compress(text).ok());
  ASSERT_EQ(deflate.checkpoint_count(), 9u);
  struct Case {
    size_t changed_at;  // text.size(): nothing changed
    size_t resumed_at;
  };
  const Case cases[] = {
      {55555, 50000}, {20000, 20000}, {19999, 10000}, {5, 0}, {100000, 100000}};
  for (const Case& c : cases) {
    ASSERT_TRUE(deflate.Compress(text).ok());  // all checkpoints again
    std::string changed = text;
    if (c.changed_at < text.size()) changed[c.changed_at] ^= 1;
    ASSERT_TRUE(deflate.Compress(changed).ok());
    EXPECT_EQ(deflate.resumed_at(), c.resumed_at) << c.changed_at;
    EXPECT_TRUE(deflate.body() == ZlibCompress(changed, 9));
  }
  // A text that is the old one cut short keeps the checkpoints within it.
  ASSERT_TRUE(deflate.Compress(text).ok());
  ASSERT_TRUE(deflate.Compress(text.substr(0, 35000)).ok());
  EXPECT_EQ(deflate.resumed_at(), 30000u);
  EXPECT_EQ(deflate.checkpoint_count(), 3u);
  deflate.Clear();
  ASSERT_TRUE(deflate.Compress(text).ok());
  EXPECT_EQ(deflate.resumed_at(), 0u);
}

// The default near-end distances, on a text long enough for all but the
// farthest: a change resumes from the state nearest before it.
TEST(IncrementalDeflateNearEndTest, ChangesResumeFromTheStateBeforeThem) {
  Texts texts(13);
  const std::string text = texts.Make(Kind::kTagged, 270000);
  const size_t end = text.size();
  const size_t kKiB = 1024;
  struct Case {
    size_t changed_at;  // end: a key appended
    size_t resumed_at;
  };
  const Case cases[] = {
      {end, end},                               // from the end itself
      {end - 1, end - 16 * kKiB},               // the last byte
      {end - 16 * kKiB, end - 16 * kKiB},       // where a state stands
      {end - 16 * kKiB - 1, end - 64 * kKiB},   // just before it
      {end - 64 * kKiB - 1, end - 256 * kKiB},  // and the next
      {end - 256 * kKiB - 1, 0},                // before the farthest
  };
  IncrementalDeflate deflate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed_at);
    deflate.Clear();
    ASSERT_TRUE(deflate.Compress(text).ok());
    // One at each distance that fits, and nothing else in a text this
    // short: the spaced ones' share has no room for a state.
    EXPECT_EQ(deflate.checkpoint_positions(),
              (std::vector<size_t>{end - 256 * kKiB, end - 64 * kKiB,
                                   end - 16 * kKiB, end}));
    std::string changed = text;
    if (c.changed_at < end) {
      changed[c.changed_at] ^= 1;
    } else {
      changed += "<key:nam>appended</key:nam>";
    }
    ASSERT_TRUE(deflate.Compress(changed).ok());
    EXPECT_EQ(deflate.resumed_at(), c.resumed_at);
    EXPECT_TRUE(deflate.body() == ZlibCompress(changed, 9));
  }
}

// A text built by small appends, as a host writing its defaults key by key
// does: each save compresses about what was appended, the states near the
// end are taken anew as it grows, and there are never more of them than
// distances.
TEST(IncrementalDeflateNearEndTest, GrowthBySmallAppendsStaysCheap) {
  Texts texts(17);
  CheckpointSpacing spacing;
  spacing.near_end = {0, 1000, 4000, 16000};
  spacing.near_end_min_text = 2000;
  IncrementalDeflate deflate(spacing);
  std::string text = texts.Make(Kind::kTagged, 1000);
  size_t appended = 0;
  size_t compressed = 0;
  for (int save = 0; save < 1500; ++save) {
    const std::string piece = texts.Make(Kind::kTagged, 20 + texts.Below(80));
    text += piece;
    appended += piece.size();
    ASSERT_TRUE(deflate.Compress(text).ok());
    compressed += text.size() - deflate.resumed_at();
    std::vector<size_t> at = deflate.checkpoint_positions();
    ASSERT_LE(at.size(), spacing.near_end.size());
    if (text.size() < spacing.near_end_min_text) continue;
    // Every distance that fits has a state no more than twice as far back,
    // or the start of the text is as near.
    at.push_back(0);
    for (size_t distance : spacing.near_end) {
      if (distance >= text.size()) break;
      const size_t end = text.size();
      ASSERT_TRUE(std::any_of(at.begin(), at.end(),
                              [&](size_t p) {
                                return p <= end - distance &&
                                       end - p <= 2 * distance;
                              }))
          << "save " << save << ", distance " << distance;
    }
  }
  EXPECT_TRUE(deflate.body() == ZlibCompress(text, 9));
  // Each byte appended is compressed once as it comes and at most twice
  // more for each distance, as the states there are taken anew; never the
  // whole text again.
  EXPECT_LT(compressed, (1 + 2 * (spacing.near_end.size() - 1)) * appended);
}

// Saves of a real file: each writes what a whole encoding writes, and what
// the last save kept is forgotten where it is of no use.
class IncrementalSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = NewCfg(path_, "", FormatVersion::kVersion20);
    Texts texts(11);
    for (int s = 0; s < 40; ++s) {
      Section* section = AddSection(*cfg_, "section" + std::to_string(s));
      for (int k = 0; k < 20; ++k) {
        AddKey(*cfg_, *section, "key" + std::to_string(k),
               texts.Make(Kind::kTagged, 40));
      }
    }
    // A sixteenth of the text of about 100 KB: 15 checkpoints.
    SaveMemoryOf(*cfg_, {4096, 16, 1e6});
  }

  // Saves, and checks the file against a whole encoding of the records.
  void SaveAndCompare() {
    ASSERT_TRUE(SaveCfg(*cfg_).ok());
    std::string whole;
    ASSERT_TRUE(EncodeCfgFile(*cfg_, &whole).ok());
    ASSERT_TRUE(ReadBytes(path_) == whole);
  }

  const IncrementalDeflate* Memory() const {
    return static_cast<const IncrementalDeflate*>(cfg_->save_memory.get());
  }

  morvalt_test::TempDir dir_;
  const std::string path_ = dir_.File("incremental.cfg");
  std::unique_ptr<Config> cfg_;
};

TEST_F(IncrementalSaveTest, LaterSavesResumeAndWriteTheSameFile) {
  SaveAndCompare();
  ASSERT_NE(Memory(), nullptr);
  EXPECT_EQ(Memory()->resumed_at(), 0u);
  cfg_->sections.back().keys.back().value = "changed near the end";
  SaveAndCompare();
  EXPECT_GT(Memory()->resumed_at(), Memory()->text().size() / 2);
  // A key appended, then a name changed in the middle.
  AddKey(*cfg_, cfg_->sections.back(), "appended", "1", 1);
  SaveAndCompare();
  RenameKey(cfg_->sections.front(), cfg_->sections.front().keys.front(),
            "renamed");
  SaveAndCompare();
}

TEST_F(IncrementalSaveTest, PasswordChangesWriteTheSameFileAsAWholeEncoding) {
  SaveAndCompare();
  for (const char* password : {"Secret", "Secret", "S", "", "aa"}) {
    SCOPED_TRACE(password);
    cfg_->password = password;
    SaveAndCompare();
    cfg_->sections.back().keys.front().value += "x";
    SaveAndCompare();
  }
}

TEST_F(IncrementalSaveTest, ShortTextsKeepNothing) {
  // The default spacing: the states near the end alone in 100 KB, the one
  // at the end making an append cheap.
  ForgetSaveMemory(*cfg_);
  SaveAndCompare();
  ASSERT_NE(Memory(), nullptr);
  EXPECT_EQ(Memory()->checkpoint_count(), 3u);  // at 0, 16 and 64 KiB back
  const size_t before = Memory()->text().size();
  AddKey(*cfg_, cfg_->sections.back(), "appended", "1", 1);
  SaveAndCompare();
  EXPECT_EQ(Memory()->resumed_at(), before);
  // Under 8 KiB: nothing.
  while (cfg_->sections.size() > 2) {
    RemoveSection(*cfg_, &cfg_->sections.back());
  }
  SaveAndCompare();
  EXPECT_EQ(cfg_->save_memory, nullptr);
}

TEST_F(IncrementalSaveTest, ARefreshFromAnotherProcessesFileForgetsTheMemory) {
  // The file becomes this configuration's, and then the saves keep memory.
  ASSERT_TRUE(EditAndSave(*cfg_, [] { return true; }).ok());
  SaveMemoryOf(*cfg_, {4096, 16, 1e6});
  ASSERT_TRUE(EditAndSave(*cfg_, [] { return true; }).ok());
  ASSERT_NE(Memory(), nullptr);
  // Another process's save: a configuration of its own on the same file.
  auto other = NewCfg(path_, "", FormatVersion::kVersion20);
  AddKey(*other, *AddSection(*other, "other"), "key", "value");
  ASSERT_TRUE(SaveCfg(*other).ok());
  ASSERT_TRUE(RefreshFromFile(*cfg_).ok());
  EXPECT_EQ(cfg_->save_memory, nullptr);
  SaveAndCompare();
}

}  // namespace
}  // namespace morvalt
