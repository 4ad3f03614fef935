// Merging the file's records into an open configuration: content as on disk,
// kept records at their addresses and positions, erased ones stale, held
// texts readable, lookups right in the new order.

#include "store/record_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/nocase.h"
#include "store/name_index.h"
#include "store/records.h"

namespace morvalt {
namespace {

// What a configuration holds, field by field, in list order.
struct KeyContent {
  // Not explicit, so nested brace lists in the tests convert by themselves: {"b", "2", 1} gives
  // name, value and attribute and leaves the memo empty.
  KeyContent(std::string name, std::string value = "", int32_t attribute = 0,
             std::string memo = "")
      : name(std::move(name)),
        value(std::move(value)),
        attribute(attribute),
        memo(std::move(memo)) {}
  std::string name;
  std::string value;
  int32_t attribute;
  std::string memo;
};
struct SectionContent {
  // The memo comes last, after the keys, so that the tables below can leave it out; AddSection
  // takes it right after the name.
  SectionContent(std::string name, std::vector<KeyContent> keys = {},
                 std::string memo = "")
      : name(std::move(name)), keys(std::move(keys)), memo(std::move(memo)) {}
  std::string name;
  std::vector<KeyContent> keys;
  std::string memo;
};
struct Content {
  Content(std::vector<SectionContent> sections = {}, std::string memo = "")
      : sections(std::move(sections)), memo(std::move(memo)) {}
  std::vector<SectionContent> sections;
  std::string memo;
};

// Exact bytes count here, unlike in the lookups, which fold case: a record kept under "Width" must
// still take over the spelling "width" from disk to compare equal.
bool operator==(const KeyContent& a, const KeyContent& b) {
  return std::tie(a.name, a.value, a.attribute, a.memo) ==
         std::tie(b.name, b.value, b.attribute, b.memo);
}
// Vectors compare element by element, so the same keys in another order make a different section.
bool operator==(const SectionContent& a, const SectionContent& b) {
  return std::tie(a.name, a.memo, a.keys) == std::tie(b.name, b.memo, b.keys);
}
bool operator==(const Content& a, const Content& b) {
  return std::tie(a.memo, a.sections) == std::tie(b.memo, b.sections);
}
// gtest prints both sides of a failed ASSERT_EQ through this operator; without it a mismatch would
// show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Content& content) {
  out << "memo '" << content.memo << "'";
  for (const SectionContent& section : content.sections) {
    out << "\n[" << section.name << "] '" << section.memo << "'";
    for (const KeyContent& key : section.keys) {
      out << "\n  " << key.name << "=" << key.value << " (" << key.attribute
          << ") '" << key.memo << "'";
    }
  }
  return out;
}

// Adds the records in list order through the store's own calls, so they get positions and orders
// as usual. CheckMerge expects exactly this path and password after a merge, so a change here must
// be made there too.
std::unique_ptr<Config> Build(const Content& content) {
  std::unique_ptr<Config> cfg =
      NewCfg("/data/app.cfg", "pw", FormatVersion::kVersion20);
  cfg->memo = content.memo;
  for (const SectionContent& section : content.sections) {
    Section* added = AddSection(*cfg, section.name, section.memo);
    for (const KeyContent& key : section.keys) {
      AddKey(*cfg, *added, key.name, key.value, key.attribute, key.memo);
    }
  }
  return cfg;
}

// The reverse of Build for memos and records. Path, password, version, handle, positions and
// orders are left out; CheckMerge and ExpectSound look at those themselves.
Content ContentOf(const Config& cfg) {
  Content content{{}, cfg.memo};
  for (const Section& section : cfg.sections) {
    // The reference into the vector holds because nothing is appended to content.sections before
    // the inner loop is done with it.
    SectionContent& out = content.sections.emplace_back(
        SectionContent{section.name, {}, section.memo});
    for (const Key& key : section.keys) {
      out.keys.push_back({key.name, key.value, key.attribute, key.memo});
    }
  }
  return content;
}

// For each section of disk, the index of the section of the configuration
// it must stay (-1: a new record); keys[i][j] likewise for the keys of disk's
// section i within the section it stays. A new section's keys are all new.
struct Matching {
  std::vector<int> sections;
  std::vector<std::vector<int>> keys;
};

// Matching by folded name and occurrence, the slow and obvious way.
template <typename Names>
std::vector<int> MatchByOccurrence(const Names& mine, const Names& theirs) {
  // The n-th of several namesakes in `theirs` is paired with the n-th in `mine`, or with none if
  // `mine` has fewer. With mine {k, j, k, k} and theirs {j, k, K}: j gives 1, k has no earlier
  // namesake and gives 0, K has one and gives 2, so the result is {1, 0, 2}.
  std::vector<int> matches;
  for (size_t i = 0; i < theirs.size(); ++i) {
    size_t earlier = 0;
    for (size_t j = 0; j < i; ++j) {
      earlier += FoldedNamesMatch(theirs[j], theirs[i]) ? 1 : 0;
    }
    int match = -1;
    for (size_t j = 0; j < mine.size() && match < 0; ++j) {
      if (!FoldedNamesMatch(mine[j], theirs[i])) continue;
      // Passes over one namesake for each earlier one in `theirs`. On the match itself the
      // unsigned count wraps below zero, which does no harm, as a match that is set ends the loop.
      if (earlier-- == 0) match = static_cast<int>(j);
    }
    matches.push_back(match);
  }
  return matches;
}

// The names of a list of sections or keys, in order.
template <typename Records>
std::vector<std::string> NamesOf(const Records& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.name);
  return names;
}

// The length of the longest run of `matches` (ignoring -1) that grows, the
// slow and obvious way.
size_t LongestGrowingRun(const std::vector<int>& matches) {
  std::vector<size_t> ending(matches.size(), 0);
  size_t longest = 0;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (matches[i] < 0) continue;
    ending[i] = 1;
    for (size_t j = 0; j < i; ++j) {
      if (matches[j] >= 0 && matches[j] < matches[i]) {
        ending[i] = std::max(ending[i], ending[j] + 1);
      }
    }
    longest = std::max(longest, ending[i]);
  }
  return longest;
}

// `kept` (the records that stayed, by the index each had before, -1 for a
// new one) is a longest run of the matching by occurrence that kept its
// order.
void ExpectLongestRunInOrder(const std::vector<int>& kept,
                             const std::vector<int>& by_occurrence) {
  ASSERT_EQ(kept.size(), by_occurrence.size());
  int last = -1;
  size_t count = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] < 0) continue;
    EXPECT_EQ(kept[i], by_occurrence[i]) << "record " << i;
    EXPECT_GT(kept[i], last) << "record " << i << " kept out of order";
    last = kept[i];
    ++count;
  }
  EXPECT_EQ(count, LongestGrowingRun(by_occurrence));
}

// What a merge of `disk` into `mine` must keep, when a matching `kept`
// came out of it: by occurrence, the longest run in order, sections and
// within each kept section its keys.
void ExpectKeptOnlyWhatStayedInOrder(const Content& mine, const Content& disk,
                                     const Matching& kept) {
  ExpectLongestRunInOrder(
      kept.sections,
      MatchByOccurrence(NamesOf(mine.sections), NamesOf(disk.sections)));
  for (size_t i = 0; i < disk.sections.size(); ++i) {
    const int was = kept.sections[i];
    if (was < 0) continue;
    SCOPED_TRACE("keys of section " + std::to_string(i));
    ExpectLongestRunInOrder(kept.keys[i],
                            MatchByOccurrence(NamesOf(mine.sections[was].keys),
                                              NamesOf(disk.sections[i].keys)));
  }
}

// The configuration's records before a merge, by list index.
struct Snapshot {
  std::vector<Section*> sections;
  std::vector<PositionToken> section_positions;
  std::vector<std::vector<Key*>> keys;
  std::vector<std::vector<PositionToken>> key_positions;
  // Positions of sections and keys together: a new record may not take over the position of an old
  // one of either kind.
  std::set<PositionToken> all_positions;
};

// Must run before the merge: afterwards the lists hold the new order, and the old indexes that
// Matching speaks of can no longer be read off them.
Snapshot Take(Config& cfg) {
  Snapshot snapshot;
  for (Section& section : cfg.sections) {
    snapshot.sections.push_back(&section);
    snapshot.section_positions.push_back(section.position);
    snapshot.all_positions.insert(section.position);
    // Pushed for sections without keys too, so that keys[s] and key_positions[s] line up with
    // sections[s].
    snapshot.keys.emplace_back();
    snapshot.key_positions.emplace_back();
    for (Key& key : section.keys) {
      snapshot.keys.back().push_back(&key);
      snapshot.key_positions.back().push_back(key.position);
      snapshot.all_positions.insert(key.position);
    }
  }
  return snapshot;
}

// Every live position resolves to its own record, and the lookups give the
// scan's answer for every name there is, in every spelling tried.
void ExpectSound(Config& cfg) {
  // Orders must rise strictly along the list, and starting from 0 also demands that the first one
  // is above 0. The name index needs this to put namesakes in list order after records have moved.
  uint64_t last_order = 0;
  for (Section& section : cfg.sections) {
    EXPECT_GT(section.order, last_order) << "section order " << section.name;
    last_order = section.order;
    // The table answers with a pointer to its list iterator, or null for a position it does not
    // know, hence the two dereferences below to reach the record.
    const SectionList::iterator* place =
        cfg.positions.FindSection(section.position);
    ASSERT_NE(place, nullptr) << section.name;
    EXPECT_EQ(&**place, &section) << section.name;
    // Starts again in each section: key orders are compared only within their own list.
    uint64_t last_key_order = 0;
    for (Key& key : section.keys) {
      EXPECT_GT(key.order, last_key_order) << "key order " << key.name;
      last_key_order = key.order;
      const PositionTable::KeyPlace* key_place =
          cfg.positions.FindKey(key.position);
      ASSERT_NE(key_place, nullptr) << key.name;
      EXPECT_EQ(key_place->section, &section) << key.name;
      EXPECT_EQ(&*key_place->key, &key) << key.name;
    }
  }
  // The cast matters: names here hold bytes such as \xC4, which are negative where char is signed,
  // and toupper is undefined for those.
  auto upper = [](std::string name) {
    for (char& c : name)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  };
  for (Section& section : cfg.sections) {
    for (const std::string& name : {section.name, upper(section.name)}) {
      // Compared with a scan and not with &section, because an earlier namesake is the right
      // answer when there is one: for "a" followed by "A", both names must give the first.
      EXPECT_EQ(FindSection(cfg, name), ScanForName(cfg.sections, name))
          << name;
    }
    for (Key& key : section.keys) {
      for (const std::string& name : {key.name, upper(key.name)}) {
        EXPECT_EQ(FindKey(section, name), ScanForName(section.keys, name))
            << section.name << "/" << name;
      }
    }
  }
}

// Merges `disk` into `cfg`, checks what holds for every merge (the
// content is disk's, the configuration's own fields are untouched, a record
// kept keeps its position, a new one has a new position, what is gone is
// stale and retired) and returns which records stayed.
Matching MergeAndCheck(Config& cfg, const Content& disk) {
  const Snapshot before = Take(cfg);
  const unsigned long handle = cfg.handle;
  const int32_t ref_count = cfg.ref_count;
  const FormatVersion version = cfg.version;

  std::unique_ptr<Config> from_disk = Build(disk);
  from_disk->path = "/elsewhere.cfg";
  from_disk->password = "other";
  from_disk->version = FormatVersion::kVersion10;
  MergeRecords(cfg, std::move(*from_disk));

  Matching kept;
  EXPECT_EQ(ContentOf(cfg), disk);
  EXPECT_EQ(cfg.path, "/data/app.cfg");
  EXPECT_EQ(cfg.password, "pw");
  EXPECT_EQ(cfg.handle, handle);
  EXPECT_EQ(cfg.ref_count, ref_count);
  EXPECT_EQ(cfg.version, version);

  auto index_in = [](const auto& records, const void* record) {
    auto found = std::find(records.begin(), records.end(), record);
    return found == records.end() ? -1
                                  : static_cast<int>(found - records.begin());
  };
  std::set<const void*> stayed;
  for (Section& section : cfg.sections) {
    const int was = index_in(before.sections, &section);
    kept.sections.push_back(was);
    kept.keys.emplace_back();
    if (was >= 0) {
      EXPECT_EQ(section.position, before.section_positions[was]);
      stayed.insert(&section);
    } else {
      EXPECT_EQ(before.all_positions.count(section.position), 0u)
          << "a new section has a new position";
    }
    for (Key& key : section.keys) {
      const int key_was = was >= 0 ? index_in(before.keys[was], &key) : -1;
      if (was >= 0) kept.keys.back().push_back(key_was);
      if (key_was >= 0) {
        EXPECT_EQ(key.position, before.key_positions[was][key_was]);
        stayed.insert(&key);
      } else {
        EXPECT_EQ(before.all_positions.count(key.position), 0u)
            << "a new key has a new position";
      }
    }
  }

  // What is gone is stale and retired, never freed.
  std::set<const void*> retired;
  for (Section& section : cfg.retired_sections) {
    retired.insert(&section);
    for (Key& key : section.keys) retired.insert(&key);
  }
  for (Key& key : cfg.retired_keys) retired.insert(&key);
  for (size_t s = 0; s < before.sections.size(); ++s) {
    if (stayed.count(before.sections[s]) == 0) {
      EXPECT_EQ(cfg.positions.FindSection(before.section_positions[s]),
                nullptr);
      EXPECT_EQ(retired.count(before.sections[s]), 1u) << "section " << s;
    }
    for (size_t k = 0; k < before.keys[s].size(); ++k) {
      if (stayed.count(before.keys[s][k]) == 0) {
        EXPECT_EQ(cfg.positions.FindKey(before.key_positions[s][k]), nullptr);
        EXPECT_EQ(retired.count(before.keys[s][k]), 1u)
            << "key " << s << "/" << k;
      }
    }
  }
  ExpectSound(cfg);
  return kept;
}

// MergeAndCheck, and exactly the records `expected` names stayed.
void CheckMerge(Config& cfg, const Content& disk, const Matching& expected) {
  const Matching kept = MergeAndCheck(cfg, disk);
  EXPECT_EQ(kept.sections, expected.sections);
  EXPECT_EQ(kept.keys, expected.keys);
}

// MergeAndCheck, and the records that stayed are those the rule keeps.
void CheckMergeByTheRule(Config& cfg, const Content& disk) {
  const Content mine = ContentOf(cfg);
  const Matching kept = MergeAndCheck(cfg, disk);
  ExpectKeptOnlyWhatStayedInOrder(mine, disk, kept);
}

TEST(RecordMerge, AnUnchangedFileChangesNothing) {
  const std::string long_text(40, 'v');
  const Content content{
      {{"Window", {{"Width", "640"}, {"Title", long_text, 0, long_text}}, "m"},
       {"window", {{"width", "1", 1}}},
       {"Empty", {}}},
      long_text};
  std::unique_ptr<Config> cfg = Build(content);
  cfg->positions.FindSection(cfg->sections.front().position);  // built
  std::vector<const char*> texts = {cfg->memo.c_str()};
  for (const Section& section : cfg->sections) {
    texts.push_back(section.name.c_str());
    texts.push_back(section.memo.c_str());
    for (const Key& key : section.keys) {
      for (const std::string* field : {&key.name, &key.value, &key.memo}) {
        texts.push_back(field->c_str());
      }
    }
  }

  CheckMerge(*cfg, content, {{0, 1, 2}, {{0, 1}, {0}, {}}});

  std::vector<const char*> after = {cfg->memo.c_str()};
  for (const Section& section : cfg->sections) {
    after.push_back(section.name.c_str());
    after.push_back(section.memo.c_str());
    for (const Key& key : section.keys) {
      for (const std::string* field : {&key.name, &key.value, &key.memo}) {
        after.push_back(field->c_str());
      }
    }
  }
  EXPECT_EQ(after, texts) << "no field was stored again";
  EXPECT_TRUE(cfg->retired_texts.empty());
  EXPECT_TRUE(cfg->retired_sections.empty());
  EXPECT_TRUE(cfg->retired_keys.empty());
}

TEST(RecordMerge, KeepsWhatIsStillThereAndOnlyThat) {
  using Sections = std::vector<SectionContent>;
  static const struct {
    const char* what;
    Sections mine;
    Sections disk;
    std::vector<int> sections;
    std::vector<std::vector<int>> keys;
  } kCases[] = {
      {"values, memos and attributes changed",
       {{"s", {{"a", "1"}, {"b", "2"}}}},
       {{"s", {{"a", "10", 0, "note"}, {"b", "2", 1}}, "memo"}},
       {0},
       {{0, 1}}},
      {"a key added in the middle",
       {{"s", {{"a"}, {"b"}}}},
       {{"s", {{"a"}, {"n"}, {"b"}}}},
       {0},
       {{0, -1, 1}}},
      {"a key removed",
       {{"s", {{"a"}, {"b"}, {"c"}}}},
       {{"s", {{"a"}, {"c"}}}},
       {0},
       {{0, 2}}},
      {"sections reordered: the one that moved is new",
       {{"x", {{"k", "x"}}}, {"y", {{"k", "y"}}}, {"z", {{"k", "z"}}}},
       {{"z", {{"k", "z"}}}, {"x", {{"k", "x"}}}, {"y", {{"k", "y"}}}},
       {-1, 0, 1},
       {{}, {0}, {0}}},
      {"namesakes matched by occurrence under folding",
       {{"a", {{"k", "1"}}}, {"b"}, {"A", {{"k", "2"}}}},
       {{"A", {{"k", "1"}}}, {"a", {{"K", "2"}}}},
       {0, 2},
       {{0}, {0}}},
      {"namesake keys: the last one gone",
       {{"s", {{"k", "1"}, {"j"}, {"k", "2"}, {"k", "3"}}}},
       {{"s", {{"k", "a"}, {"j"}, {"K", "b"}}}},
       {0},
       {{0, 1, 2}}},
      {"namesake keys: the first one moved behind two others",
       {{"s", {{"k", "1"}, {"j"}, {"i"}, {"k", "2"}}}},
       {{"s", {{"j"}, {"i"}, {"k", "1"}, {"K", "2"}}}},
       {0},
       {{1, 2, -1, 3}}},
      {"a name spelled in another case stays the record",
       {{"Window", {{"Width"}}}},
       {{"WINDOW", {{"width"}}}},
       {0},
       {{0}}},
      {"a renamed section is another section",
       {{"old", {{"k"}}}},
       {{"new", {{"k"}}}},
       {-1},
       {{}}},
      {"a section erased with its keys",
       {{"a", {{"x"}, {"y"}}}, {"b", {{"z"}}}},
       {{"b", {{"z"}}}},
       {1},
       {{0}}},
      {"everything new", {}, {{"a", {{"x"}}}}, {-1}, {{}}},
      {"everything gone", {{"a", {{"x"}}}}, {}, {}, {}},
      {"folding of letters beyond ASCII",
       {{"\xC4pfel", {{"\xE9t\xE9"}}}},
       {{"\xE4PFEL", {{"\xC9T\xC9"}}}},
       {0},
       {{0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Config> cfg = Build(Content{c.mine, "before"});
    CheckMerge(*cfg, Content{c.disk, "after"}, Matching{c.sections, c.keys});
  }
}

// A host holds texts and positions across the merge.
class HeldAcrossMerge : public ::testing::Test {
 protected:
  // Old and new have the same length, so the new text would fit into the old buffer. Assigning it
  // in place would overwrite what a host still reads, which the comparison with long_old_ would
  // show.
  const std::string long_old_ = "a value long enough to live on the heap: old";
  const std::string long_new_ = "a value long enough to live on the heap: new";
  // Declared after the two texts because members are initialized in the order of declaration and
  // Build reads long_old_.
  std::unique_ptr<Config> cfg_ = Build(
      {{{"Keep", {{"long", long_old_}, {"short", "old"}, {"same", long_old_}}},
        {"Gone", {{"gone", long_old_, 0, long_old_}, {"also", "x"}}}},
       long_old_});
};

TEST_F(HeldAcrossMerge, ReplacedAndErasedTextsStayReadable) {
  Section& keep = cfg_->sections.front();
  Section& gone = cfg_->sections.back();
  // Raw pointers such as a host gets from the library, taken before the merge and read again after
  // it. They cover heap and short texts, in records that stay and in ones that go.
  const char* long_value = keep.keys.front().value.c_str();
  const char* short_value = std::next(keep.keys.begin())->value.c_str();
  const char* same_value = keep.keys.back().value.c_str();
  const char* memo = cfg_->memo.c_str();
  const char* gone_name = gone.name.c_str();
  const char* gone_value = gone.keys.front().value.c_str();
  const char* gone_memo = gone.keys.front().memo.c_str();
  const char* gone_short = gone.keys.back().value.c_str();

  // Disk has no "Gone", so that section is retired with both keys. "Keep" is section 0 in both,
  // with its three keys in their old places.
  CheckMerge(
      *cfg_,
      {{{"Keep", {{"long", long_new_}, {"short", "new"}, {"same", long_old_}}}},
       long_new_},
      {{0}, {{0, 1, 2}}});

  // A heap buffer is kept whole; a short text inside its record is memory
  // of a record that lives on (AddressSanitizer checks both reads).
  EXPECT_STREQ(long_value, long_old_.c_str());
  EXPECT_STREQ(memo, long_old_.c_str());
  // "short" goes from "old" to "new" in place, so the held pointer may show the new text. What
  // must hold is that it is still readable and ends within three characters.
  EXPECT_LE(std::strlen(short_value), 3u);
  EXPECT_EQ(same_value, keep.keys.back().value.c_str())
      << "unchanged: not stored";
  // Erased records keep their own strings in the retired lists, so long and short texts alike are
  // unchanged.
  EXPECT_STREQ(gone_name, "Gone");
  EXPECT_STREQ(gone_value, long_old_.c_str());
  EXPECT_STREQ(gone_memo, long_old_.c_str());
  EXPECT_STREQ(gone_short, "x");
  // The two are the old value of "long" and the old memo of the configuration. "short" had no heap
  // buffer, "same" did not change, and the texts of "Gone" live on in its own records.
  EXPECT_EQ(cfg_->retired_texts.size(), 2u) << "only the changed heap texts";
}

TEST_F(HeldAcrossMerge, AWalkGoesOnAndAnErasedSectionIsStale) {
  Section& keep = cfg_->sections.front();
  Section& gone = cfg_->sections.back();
  const PositionToken held = keep.keys.front().position;  // "long"
  const PositionToken gone_section = gone.position;
  const PositionToken gone_key = gone.keys.front().position;
  ASSERT_NE(cfg_->positions.FindKey(held), nullptr);  // the walk so far

  // "short" is erased, and "new" comes in after "long".
  CheckMerge(*cfg_, {{{"Keep", {{"long"}, {"new"}, {"same", long_old_}}}}},
             {{0}, {{0, -1, 2}}});

  const PositionTable::KeyPlace* place = cfg_->positions.FindKey(held);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->section, &keep);
  ASSERT_NE(std::next(place->key), keep.keys.end());
  EXPECT_EQ(std::next(place->key)->name, "new")
      << "the walk follows the new order";
  EXPECT_EQ(cfg_->positions.FindSection(gone_section), nullptr);
  EXPECT_EQ(cfg_->positions.FindKey(gone_key), nullptr);
}

// The name index keeps namesakes in list order; after a merge put a new
// record before one kept, that order is no longer the order of their
// positions.
TEST(RecordMerge, LookupsAfterAMergeFollowTheNewOrder) {
  Content mine{{{"a"}}, ""};
  for (int i = 0; i < 20; ++i)
    mine.sections.push_back({"pad" + std::to_string(i)});
  std::unique_ptr<Config> cfg = Build(mine);
  ASSERT_NE(FindSection(*cfg, "a"), nullptr);  // the index is built
  Section* a = &cfg->sections.front();

  Content disk = mine;
  disk.sections.insert(disk.sections.begin(), {"b"});  // b, a, pad...
  Matching expected{{-1}, {{}}};
  for (int i = 0; i <= 20; ++i) {
    expected.sections.push_back(i);
    expected.keys.emplace_back();
  }
  CheckMerge(*cfg, disk, expected);
  Section* b = &cfg->sections.front();

  RenameSection(*cfg, *a, "B");  // now second of two namesakes
  EXPECT_EQ(FindSection(*cfg, "b"), b);
  AddSection(*cfg, "b");
  EXPECT_EQ(FindSection(*cfg, "B"), b);
  RemoveSection(*cfg, b);
  EXPECT_EQ(FindSection(*cfg, "b"), a);
  ExpectSound(*cfg);
}

// Another process erased records and wrote them again, or moved them: only
// the records that kept their order among each other stay. Each letter is
// a section, and in the second half of the cases a key of one section, so
// that both lists are held to the rule.
TEST(RecordMerge, OnlyRecordsThatKeptTheirOrderStay) {
  static const struct {
    const char* what;
    const char* mine;
    const char* disk;
    std::vector<int> kept;  // for each of disk's records, its old index
  } kCases[] = {
      {"one erased and written again, at the end",
       "ABCDEZ",
       "ABDEZC",
       {0, 1, 3, 4, 5, -1}},
      {"the last moved to the head", "ABCDEZ", "ZABCDE", {-1, 0, 1, 2, 3, 4}},
      {"one moved forward", "ABCDEF", "AEBCDF", {0, -1, 1, 2, 3, 5}},
      {"one added between, none moved", "ABCD", "ABXCD", {0, 1, -1, 2, 3}},
      {"three moved ahead of two",
       "ABCDEFG",
       "ABEFGCD",
       {0, 1, 4, 5, 6, -1, -1}},
      {"namesakes by occurrence: a, a and A after B",
       "AaBa",
       "BAaa",
       {-1, 0, 1, 3}},
      {"every record moved but one run",
       "ABCDEF",
       "DEFXAB",
       {3, 4, 5, -1, -1, -1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.mine + " -> " + c.disk);
    auto one_each = [](const char* letters) {
      std::vector<std::string> names;
      for (const char* at = letters; *at != 0; ++at) names.emplace_back(1, *at);
      return names;
    };
    Content mine_sections;
    Content disk_sections;
    SectionContent mine_keys("S");
    SectionContent disk_keys("S");
    for (const std::string& name : one_each(c.mine)) {
      mine_sections.sections.push_back({name, {{"k", name}}});
      mine_keys.keys.push_back({name, name});
    }
    for (const std::string& name : one_each(c.disk)) {
      disk_sections.sections.push_back({name, {{"k", name}}});
      disk_keys.keys.push_back({name, name});
    }
    Matching sections{c.kept, {}};
    for (int was : c.kept) {
      sections.keys.push_back(was >= 0 ? std::vector<int>{0}
                                       : std::vector<int>());
    }
    std::unique_ptr<Config> cfg = Build(mine_sections);
    CheckMerge(*cfg, disk_sections, sections);
    cfg = Build(Content{{mine_keys}});
    CheckMerge(*cfg, Content{{disk_keys}}, Matching{{0}, {c.kept}});
  }
}

// Random configurations against files derived from them by random edits.
class RandomEdits {
 public:
  // One generator drives all choices, so the seed named in a failure's trace brings back the same
  // configuration and edits with the same standard library.
  explicit RandomEdits(uint32_t seed) : random_(seed) {}

  Content MakeContent() {
    Content content{{}, Text()};
    // One time in four up to 24 sections, otherwise up to 5, so that both long and short lists,
    // the empty one included, come up.
    const int sections = Chance(4) ? Below(25) : Below(6);
    for (int i = 0; i < sections; ++i)
      content.sections.push_back(MakeSection());
    return content;
  }

  // Works on a copy, so the caller keeps the original to hand to Oracle. Zero edits are possible
  // as well, which gives a merge with an unchanged file.
  Content Edited(Content content) {
    const int edits = Below(9);
    for (int i = 0; i < edits; ++i) Edit(content);
    return content;
  }

 private:
  // Gives 0 to n - 1 and needs n of at least 1. Callers therefore test for an empty list first or
  // pass its size plus one.
  int Below(int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random_);
  }
  bool Chance(int one_in) { return Below(one_in) == 0; }

  std::string Name() {
    static const char* const kNames[] = {"a",
                                         "A",
                                         "b",
                                         "B",
                                         "Ab",
                                         "aB",
                                         "key",
                                         "KEY",
                                         "\xC4pfel",
                                         "\xE4PFEL",
                                         "a long name of many bytes"};
    return kNames[Below(static_cast<int>(std::size(kNames)))];
  }
  // The texts of values and memos, each kind as likely as the others.
  enum class TextKind { kEmpty, kNumber, kLong, kShort };
  static constexpr int kTextKinds = static_cast<int>(TextKind::kShort) + 1;

  std::string Text() {
    switch (static_cast<TextKind>(Below(kTextKinds))) {
      case TextKind::kEmpty:
        return "";
      case TextKind::kNumber:
        return std::to_string(Below(1000));
      case TextKind::kLong:
        return "a text long enough for the heap " + std::to_string(Below(1000));
      case TextKind::kShort:
        break;
    }
    return "short";
  }
  KeyContent MakeKey() {
    return {Name(), Text(), Below(2), Chance(3) ? Text() : ""};
  }
  SectionContent MakeSection() {
    SectionContent section{Name(), {}, Chance(3) ? Text() : ""};
    // Long lists straddle the length from which they are indexed.
    const int keys = Chance(4)
                         ? static_cast<int>(kIndexedListSize) - 6 + Below(12)
                         : Below(6);
    for (int i = 0; i < keys; ++i) section.keys.push_back(MakeKey());
    return section;
  }
  static void Respell(std::string& name) {
    for (char& c : name) {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        c = static_cast<char>(c ^ 0x20);
        return;
      }
    }
  }
  template <typename T>
  void Move(std::vector<T>& list) {
    if (list.size() < 2) return;
    const size_t from = Below(static_cast<int>(list.size()));
    T moved = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + Below(static_cast<int>(list.size()) + 1),
                std::move(moved));
  }

  // The edits a file may have had, each as likely as the others. Every edit
  // after kAddSection picks a section first; those from kRemoveKey on then
  // pick one of its keys, and do nothing to a section without keys.
  enum class EditKind {
    kFileMemo,
    kAddSection,
    kRemoveSection,
    kMoveSection,
    kRespellSection,
    kRenameSection,
    kSectionMemo,
    kAddKey,
    kRemoveKey,
    kMoveKey,
    kRespellKey,
    kChangeKey,
  };
  static constexpr int kEditKinds = static_cast<int>(EditKind::kChangeKey) + 1;

  void Edit(Content& content) {
    const auto what = static_cast<EditKind>(Below(kEditKinds));
    if (what == EditKind::kFileMemo) {
      content.memo = Text();
      return;
    }
    std::vector<SectionContent>& sections = content.sections;
    // With no section to edit, the edit adds one.
    if (what == EditKind::kAddSection || sections.empty()) {
      sections.insert(
          sections.begin() + Below(static_cast<int>(sections.size()) + 1),
          MakeSection());
      return;
    }
    SectionContent& section =
        sections[Below(static_cast<int>(sections.size()))];
    if (what >= EditKind::kRemoveKey) {
      EditKey(section.keys, what);
      return;
    }
    std::vector<KeyContent>& keys = section.keys;
    switch (what) {
      case EditKind::kRemoveSection:
        sections.erase(sections.begin() + (&section - sections.data()));
        return;
      case EditKind::kMoveSection:
        Move(sections);
        return;
      case EditKind::kRespellSection:
        Respell(section.name);
        return;
      case EditKind::kRenameSection:
        section.name = Name();
        return;
      case EditKind::kSectionMemo:
        section.memo = Text();
        return;
      case EditKind::kAddKey:
        keys.insert(keys.begin() + Below(static_cast<int>(keys.size()) + 1),
                    MakeKey());
        return;
      default:  // the file's memo, a new section and the keys' edits: above
        return;
    }
  }

  void EditKey(std::vector<KeyContent>& keys, EditKind what) {
    if (keys.empty()) return;
    KeyContent& key = keys[Below(static_cast<int>(keys.size()))];
    switch (what) {
      case EditKind::kRemoveKey:
        keys.erase(keys.begin() + (&key - keys.data()));
        return;
      case EditKind::kMoveKey:
        Move(keys);
        return;
      case EditKind::kRespellKey:
        Respell(key.name);
        return;
      case EditKind::kChangeKey:
        if (Chance(2)) key.value = Text();
        if (Chance(2)) key.memo = Text();
        if (Chance(2)) key.attribute ^= 1;
        if (Chance(3)) key.name = Name();
        return;
      default:  // the sections' edits: in Edit
        return;
    }
  }

  std::mt19937 random_;
};

TEST(RecordMerge, RandomFilesMergeToTheirContent) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomEdits random(seed);
    const Content mine = random.MakeContent();
    std::unique_ptr<Config> cfg = Build(mine);
    // Indexes and the position table built before the merge, or not.
    if (seed % 2 == 0 && !cfg->sections.empty()) {
      FindSection(*cfg, "a");
      for (Section& section : cfg->sections) FindKey(section, "a");
      cfg->positions.FindKey(cfg->sections.front().position);
    }
    const Content disk = random.Edited(mine);
    ASSERT_NO_FATAL_FAILURE(CheckMergeByTheRule(*cfg, disk));

    // The merged records take further edits and a second merge.
    if (!cfg->sections.empty()) {
      Section& first = cfg->sections.front();
      RenameSection(*cfg, cfg->sections.back(), first.name);
      if (!first.keys.empty())
        RenameKey(first, first.keys.back(), first.keys.front().name);
      AddKey(*cfg, first, "a");
      ASSERT_NO_FATAL_FAILURE(ExpectSound(*cfg));
    }
    const Content now = ContentOf(*cfg);
    const Content again = random.Edited(now);
    ASSERT_NO_FATAL_FAILURE(CheckMergeByTheRule(*cfg, again));
  }
}

}  // namespace
}  // namespace morvalt
