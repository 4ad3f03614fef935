// The in-memory records: defaults, list order, first-match lookups, removal
// and the table of live positions.

#include "store/records.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace morvalt {
namespace {

// Exercises the in-memory configuration records through their free functions: build a
// configuration, add or remove sections and keys, then compare what the lists, the name lookups
// and the position table report. The two name helpers flatten the lists into vectors, so one
// comparison checks both content and order. ExpectPositionsIntact ties the table back to the
// records and is called after changes to show that the two still agree. Tests on the fixture start
// from one empty configuration, and some create further ones to check that records and positions
// stay with their owner.
std::vector<std::string> SectionNames(const Config& cfg) {
  std::vector<std::string> names;
  for (const Section& section : cfg.sections) {
    names.push_back(section.name);
  }
  return names;
}

std::vector<std::string> KeyNames(const Section& section) {
  std::vector<std::string> names;
  for (const Key& key : section.keys) names.push_back(key.name);
  return names;
}

// Every key and section of `cfg` must be found in its position table at its
// own token, and the place found must be the record itself.
void ExpectPositionsIntact(const Config& cfg) {
  // The walk goes from live records to the table, so it says nothing about entries left behind by
  // removed records. The removal tests cover those by looking up tokens they saved beforehand.
  for (const Section& section : cfg.sections) {
    const SectionList::iterator* place =
        cfg.positions.FindSection(section.position);
    // A failed ASSERT returns from this helper only, which is enough to avoid the dereference
    // below; the calling test carries on.
    ASSERT_NE(place, nullptr) << section.name;
    // The first dereference gives the stored list iterator, the second the record it points at.
    // Comparing addresses rather than names tells namesakes apart.
    EXPECT_EQ(&**place, &section) << section.name;
    for (const Key& key : section.keys) {
      const PositionTable::KeyPlace* key_place =
          cfg.positions.FindKey(key.position);
      ASSERT_NE(key_place, nullptr) << key.name;
      // A key's place also names its section, so a key filed under the wrong section fails here
      // even if its iterator is right.
      EXPECT_EQ(key_place->section, &section) << key.name;
      EXPECT_EQ(&*key_place->key, &key) << key.name;
    }
  }
}

class RecordsTest : public ::testing::Test {
 protected:
  // A section named `name` holding keys with the given names, in order.
  Section* AddSectionWithKeys(const std::string& name,
                              const std::vector<std::string>& keys) {
    Section* section = AddSection(*cfg_, name);
    for (const std::string& key : keys) AddKey(*cfg_, *section, key);
    return section;
  }

  // GoogleTest builds a new fixture object for each test, so no records carry over from one test
  // to the next.
  std::unique_ptr<Config> cfg_ =
      NewCfg("/data/app.cfg", "", FormatVersion::kVersion20);
};

TEST(NewCfg, StartsWithItsDefaults) {
  // The path is kept exactly as given, odd spelling and all.
  std::unique_ptr<Config> cfg =
      NewCfg("./Dir//App.CFG", "s3cret", FormatVersion::kVersion10);
  EXPECT_EQ(cfg->handle, 0u);
  EXPECT_EQ(cfg->ref_count, 1);
  EXPECT_EQ(cfg->path, "./Dir//App.CFG");
  EXPECT_EQ(cfg->password, "s3cret");
  EXPECT_EQ(cfg->version, FormatVersion::kVersion10);
  EXPECT_EQ(cfg->memo, "");
  EXPECT_TRUE(cfg->sections.empty());
}

TEST_F(RecordsTest, NewSectionAndKeyStartEmpty) {
  std::string name = "Window";
  Section* section = AddSection(*cfg_, name);
  name = "changed";  // the record holds its own copy
  EXPECT_EQ(section->name, "Window");
  EXPECT_EQ(section->memo, "");
  EXPECT_TRUE(section->keys.empty());

  std::string key_name = "Width";
  Key* key = AddKey(*cfg_, *section, key_name);
  key_name = "changed";
  EXPECT_EQ(key->name, "Width");
  EXPECT_EQ(key->value, "");
  EXPECT_EQ(key->attribute, 0);
  EXPECT_EQ(key->memo, "");

  // Zero is not handed out as a position, and a section and its key get different ones although
  // they are records of different kinds.
  EXPECT_NE(section->position, 0u);
  EXPECT_NE(key->position, 0u);
  EXPECT_NE(section->position, key->position);
}

TEST_F(RecordsTest, AddAppendsAtTheTailAndNeverSorts) {
  // Sorted order would be a, a, b, c, so the expected b, a, c, a can only come from appending.
  Section* b = AddSection(*cfg_, "b");
  AddSection(*cfg_, "a");
  AddSection(*cfg_, "c");
  AddSection(*cfg_, "a");  // namesakes are allowed
  EXPECT_EQ(SectionNames(*cfg_),
            (std::vector<std::string>{"b", "a", "c", "a"}));

  AddKey(*cfg_, *b, "z");
  AddKey(*cfg_, *b, "y");
  AddKey(*cfg_, *b, "Z");
  Key* last = AddKey(*cfg_, *b, "x");
  EXPECT_EQ(KeyNames(*b), (std::vector<std::string>{"z", "y", "Z", "x"}));
  // The pointer AddKey returns is the list element itself, not a copy of it.
  EXPECT_EQ(&b->keys.back(), last);
  ExpectPositionsIntact(*cfg_);
}

TEST_F(RecordsTest, LookupsInEmptyListsFindNothing) {
  // An empty name gets no special treatment: it is looked up like any other and gives null when
  // nothing matches.
  EXPECT_EQ(FindSection(*cfg_, "any"), nullptr);
  EXPECT_EQ(FindSection(*cfg_, ""), nullptr);
  Section* section = AddSection(*cfg_, "S");
  EXPECT_EQ(FindKey(*section, "any"), nullptr);
  EXPECT_EQ(FindKey(*section, ""), nullptr);
}

TEST_F(RecordsTest, FindSectionReturnsTheFirstCaseInsensitiveMatch) {
  // A file may hold names that differ only in case; the third section is
  // reachable only by walking the list.
  Section* first = AddSection(*cfg_, "Colors");
  Section* second = AddSection(*cfg_, "Fonts");
  AddSection(*cfg_, "COLORS");
  // Rows hold an index because the pointers exist only once the sections have been added. "COLORS"
  // expects 0 although the third section has exactly that spelling: list order wins over an exact
  // match. "Color", "Colorss" and "Colors " rule out prefix matching and trimming.
  static const struct {
    const char* name;
    int index;  // 0 first, 1 second, -1 none
  } kCases[] = {
      {"Colors", 0}, {"COLORS", 0},   {"colors", 0}, {"cOlOrS", 0},
      {"fonts", 1},  {"FONTS", 1},    {"Color", -1}, {"Colorss", -1},
      {"", -1},      {"Colors ", -1},
  };
  Section* const kExpected[] = {first, second};
  for (const auto& c : kCases) {
    Section* found = FindSection(*cfg_, c.name);
    // The sign is tested first, so -1 never reaches the array as an index.
    EXPECT_EQ(found, c.index < 0 ? nullptr : kExpected[c.index]) << c.name;
  }
}

TEST_F(RecordsTest, FindKeyReturnsTheFirstCaseInsensitiveMatch) {
  Section* section = AddSectionWithKeys("S", {"Port", "Host", "PORT"});
  Section* other = AddSectionWithKeys("T", {"Only"});
  Key* first = &section->keys.front();
  EXPECT_EQ(FindKey(*section, "port"), first);
  // The third key is spelled exactly "PORT", yet the earlier "Port" is the one returned.
  EXPECT_EQ(FindKey(*section, "PORT"), first);
  EXPECT_EQ(FindKey(*section, "Port"), first);
  EXPECT_EQ(FindKey(*section, "host"), &*std::next(section->keys.begin()));
  // Keys belong to their own section only.
  EXPECT_EQ(FindKey(*section, "Only"), nullptr);
  EXPECT_EQ(FindKey(*other, "Port"), nullptr);
  EXPECT_EQ(FindKey(*section, "Por"), nullptr);
}

TEST_F(RecordsTest, FindIgnoresCaseOfWindows1252Letters) {
  Section* section = AddSection(*cfg_, "\xC4rger");  // capital A umlaut
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // final e would become part of \xDF.
  AddKey(*cfg_, *section,
         "Gr\xD6\xDF"
         "e");
  // The two bytes 0xC4 and 0xE4 are the upper and lower case of one letter in Windows-1252, so
  // matching has to fold more than ASCII.
  EXPECT_EQ(FindSection(*cfg_, "\xE4RGER"), section);
  EXPECT_NE(FindKey(*section,
                    "gr\xF6\xDF"
                    "E"),
            nullptr);
  // Sharp s is a single byte and does not match the two letters SS.
  EXPECT_EQ(FindKey(*section,
                    "gr\xF6"
                    "SSE"),
            nullptr);
}

TEST_F(RecordsTest, RemovingAKeyKeepsTheOthersInOrder) {
  // The rows remove the head, the middle, the tail and the sole element, the places where
  // relinking a list differs.
  static const struct {
    std::vector<std::string> keys;
    size_t remove;
    std::vector<std::string> left;
  } kCases[] = {
      {{"a", "b", "c"}, 0, {"b", "c"}},
      {{"a", "b", "c"}, 1, {"a", "c"}},
      {{"a", "b", "c"}, 2, {"a", "b"}},
      {{"only"}, 0, {}},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<Config> cfg =
        NewCfg("x.cfg", "", FormatVersion::kVersion20);
    Section* section = AddSection(*cfg, "S");
    for (const std::string& key : c.keys) AddKey(*cfg, *section, key);
    Key* doomed = &*std::next(section->keys.begin(), c.remove);
    // The token is copied before the removal, since the record must not be read through doomed
    // afterwards.
    const PositionToken token = doomed->position;

    RemoveKey(*cfg, *section, doomed);
    EXPECT_EQ(KeyNames(*section), c.left) << "removing " << c.remove;
    EXPECT_EQ(cfg->positions.FindKey(token), nullptr)
        << "removing " << c.remove;
    ExpectPositionsIntact(*cfg);

    // The tail is still where additions go.
    Key* added = AddKey(*cfg, *section, "new");
    EXPECT_EQ(&section->keys.back(), added);
    EXPECT_NE(added->position, token) << "a position is never given twice";
    // The old token must stay dead even after a new key has been added, or a caller still holding
    // it would reach the wrong record.
    EXPECT_EQ(cfg->positions.FindKey(token), nullptr);
    ExpectPositionsIntact(*cfg);
  }
}

TEST_F(RecordsTest, RemovingASectionKeepsTheOthersInOrder) {
  static const struct {
    size_t count;
    size_t remove;
    std::vector<std::string> left;
  } kCases[] = {
      {3, 0, {"s1", "s2"}},
      {3, 1, {"s0", "s2"}},
      {3, 2, {"s0", "s1"}},
      {1, 0, {}},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<Config> cfg =
        NewCfg("x.cfg", "", FormatVersion::kVersion20);
    for (size_t i = 0; i < c.count; ++i) {
      Section* section = AddSection(*cfg, "s" + std::to_string(i));
      // Each section gets keys so that removing it also has to clear their positions from the
      // table.
      AddKey(*cfg, *section, "k1");
      AddKey(*cfg, *section, "k2");
    }
    Section* doomed = &*std::next(cfg->sections.begin(), c.remove);
    // For the row {3, 1} this collects three tokens: those of s1, its k1 and its k2.
    std::vector<PositionToken> dead = {doomed->position};
    for (const Key& key : doomed->keys) dead.push_back(key.position);

    RemoveSection(*cfg, doomed);
    EXPECT_EQ(SectionNames(*cfg), c.left) << "removing " << c.remove;
    // Each token is tried as both kinds, so a dead section token must not turn up as a key either.
    for (PositionToken token : dead) {
      EXPECT_EQ(cfg->positions.FindSection(token), nullptr) << token;
      EXPECT_EQ(cfg->positions.FindKey(token), nullptr) << token;
    }
    ExpectPositionsIntact(*cfg);

    // After the row {1, 0} the list is empty, so this also covers adding to a list that has been
    // emptied.
    Section* added = AddSection(*cfg, "new");
    EXPECT_EQ(&cfg->sections.back(), added);
    EXPECT_EQ(FindSection(*cfg, "new"), added);
    ExpectPositionsIntact(*cfg);
  }
}

TEST_F(RecordsTest, RemovingTheFirstNamesakeUncoversTheNext) {
  AddSectionWithKeys("Dup", {"k"});
  Section* second = AddSectionWithKeys("DUP", {"k", "K"});
  RemoveSection(*cfg_, FindSection(*cfg_, "dup"));
  EXPECT_EQ(FindSection(*cfg_, "dup"), second);

  Key* later = &second->keys.back();
  // The lookup picks "k", the first match; once it is gone the same name leads to "K".
  RemoveKey(*cfg_, *second, FindKey(*second, "k"));
  EXPECT_EQ(FindKey(*second, "k"), later);
}

TEST_F(RecordsTest, RemoveRefusesARecordOfAnotherOwner) {
  Section* s = AddSectionWithKeys("S", {"a", "b"});
  Section* t = AddSectionWithKeys("T", {"c"});
  // A key of S named with section T is not T's to remove.
  RemoveKey(*cfg_, *t, &s->keys.front());
  EXPECT_EQ(KeyNames(*s), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(KeyNames(*t), (std::vector<std::string>{"c"}));

  std::unique_ptr<Config> other =
      NewCfg("other.cfg", "", FormatVersion::kVersion20);
  // The names repeat those in cfg_ on purpose: a removal that went by name instead of identity
  // would take S or its key a from the wrong configuration.
  Section* foreign = AddSection(*other, "S");
  Key* foreign_key = AddKey(*other, *foreign, "a");
  RemoveSection(*cfg_, foreign);
  RemoveKey(*cfg_, *s, foreign_key);
  EXPECT_EQ(SectionNames(*other), (std::vector<std::string>{"S"}));
  EXPECT_EQ(KeyNames(*foreign), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SectionNames(*cfg_), (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(KeyNames(*s), (std::vector<std::string>{"a", "b"}));
  ExpectPositionsIntact(*cfg_);
  ExpectPositionsIntact(*other);
}

TEST_F(RecordsTest, PositionsOfOtherConfigurationsAndKindsAreNotFound) {
  Section* mine = AddSectionWithKeys("S", {"a"});
  std::unique_ptr<Config> other =
      NewCfg("other.cfg", "", FormatVersion::kVersion20);
  Section* theirs = AddSection(*other, "S");
  Key* their_key = AddKey(*other, *theirs, "a");

  EXPECT_EQ(cfg_->positions.FindSection(theirs->position), nullptr);
  EXPECT_EQ(cfg_->positions.FindKey(their_key->position), nullptr);
  EXPECT_EQ(other->positions.FindSection(mine->position), nullptr);
  EXPECT_EQ(other->positions.FindKey(mine->keys.front().position), nullptr);

  // A key position is no section position, and the other way round.
  EXPECT_EQ(cfg_->positions.FindSection(mine->keys.front().position), nullptr);
  EXPECT_EQ(cfg_->positions.FindKey(mine->position), nullptr);

  // Made-up numbers designate nothing.
  std::set<PositionToken> live = {mine->position, mine->keys.front().position};
  // The values include both ends of the range, a number well past a real token and the address of
  // a live record, which is not its position.
  for (PositionToken made_up :
       {PositionToken{0}, PositionToken{1}, their_key->position + 1000,
        ~PositionToken{0}, reinterpret_cast<PositionToken>(mine)}) {
    // A small number such as 1 may happen to be a live token, in which case finding it is correct.
    if (live.count(made_up) != 0) continue;
    EXPECT_EQ(cfg_->positions.FindSection(made_up), nullptr) << made_up;
    EXPECT_EQ(cfg_->positions.FindKey(made_up), nullptr) << made_up;
  }
}

TEST_F(RecordsTest, PositionsStayDistinctAcrossConfigurations) {
  std::unique_ptr<Config> other =
      NewCfg("other.cfg", "", FormatVersion::kVersion20);
  // One set spans both configurations, so two that each counted from the same start would collide.
  // insert reports false in second for a duplicate; 2 * 12 * (1 + 3) = 96 tokens have to go in.
  std::set<PositionToken> seen;
  for (Config* cfg : {cfg_.get(), other.get()}) {
    for (int i = 0; i < 12; ++i) {
      Section* section = AddSection(*cfg, "s");
      EXPECT_TRUE(seen.insert(section->position).second);
      for (int j = 0; j < 3; ++j) {
        EXPECT_TRUE(seen.insert(AddKey(*cfg, *section, "k")->position).second);
      }
    }
  }
  EXPECT_EQ(seen.count(0), 0u);
}

TEST_F(RecordsTest, RecordsStayInPlaceWhileOthersComeAndGo) {
  // Lookups hand out pointers; adding and removing other records must not
  // move the ones already there.
  Section* keep = AddSectionWithKeys("keep", {"k"});
  Key* keep_key = &keep->keys.front();
  for (int i = 0; i < 50; ++i) {
    Section* temp = AddSectionWithKeys("t" + std::to_string(i), {"x"});
    AddKey(*cfg_, *keep, "more" + std::to_string(i));
    // Even rounds drop their section and odd rounds keep it, so the list both grows and shrinks
    // around the kept one.
    if (i % 2 == 0) RemoveSection(*cfg_, temp);
  }
  EXPECT_EQ(FindSection(*cfg_, "keep"), keep);
  EXPECT_EQ(FindKey(*keep, "k"), keep_key);
  // The first key plus one from each of the 50 rounds makes 51. Of the 50 temporary sections 25
  // remain, which with "keep" makes 26.
  EXPECT_EQ(keep->keys.size(), 51u);
  EXPECT_EQ(cfg_->sections.size(), 26u);
  ExpectPositionsIntact(*cfg_);
}

// The table is built from the lists whatever order they hold the positions
// in: rising, as read from a file; keys added to earlier sections later; or
// split into many runs by another configuration adding records in between.
// It stays right as records come and go after it was built.
struct BuildCase {
  const char* name;
  bool keys_added_later;  // the second key of each section added last
  bool interleaved;       // another configuration adds between each record
};

// Failures name the case; gtest would otherwise print its bytes, padding
// included, which memcheck reports as read uninitialised.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class PositionTableBuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PositionTableBuildTest, FindsEveryLiveRecordAndNoGoneOne) {
  const BuildCase& c = GetParam();
  std::unique_ptr<Config> cfg = NewCfg("a.cfg", "", FormatVersion::kVersion20);
  std::unique_ptr<Config> other =
      NewCfg("b.cfg", "", FormatVersion::kVersion20);
  auto beside = [&] {
    if (!c.interleaved) return;
    Section* section = AddSection(*other, "o");
    AddKey(*other, *section, "k");
  };
  std::vector<Section*> sections;
  for (int s = 0; s < 30; ++s) {
    sections.push_back(AddSection(*cfg, "s" + std::to_string(s)));
    beside();
    AddKey(*cfg, *sections.back(), "first");
    beside();
    if (!c.keys_added_later) AddKey(*cfg, *sections.back(), "second");
  }
  if (c.keys_added_later) {
    for (Section* section : sections) AddKey(*cfg, *section, "second");
  }
  // The first query that is no walk's next step builds the table.
  ASSERT_NE(cfg->positions.FindSection(sections[1]->position), nullptr);
  ExpectPositionsIntact(*cfg);
  ExpectPositionsIntact(*other);

  // Records added and removed after the build.
  std::vector<PositionToken> gone;
  for (int s = 0; s < 30; s += 3) {
    Key* added = AddKey(*cfg, *sections[s], "third");
    beside();
    if (s % 2 == 0) {
      gone.push_back(added->position);
      RemoveKey(*cfg, *sections[s], added);
    }
    gone.push_back(sections[s + 1]->position);
    for (const Key& key : sections[s + 1]->keys) gone.push_back(key.position);
    RemoveSection(*cfg, sections[s + 1]);
  }
  AddKey(*cfg, *AddSection(*cfg, "tail"), "k");
  ExpectPositionsIntact(*cfg);
  for (PositionToken position : gone) {
    EXPECT_EQ(cfg->positions.FindSection(position), nullptr) << position;
    EXPECT_EQ(cfg->positions.FindKey(position), nullptr) << position;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PositionTableBuildTest,
    ::testing::Values(BuildCase{"InListOrder", false, false},
                      BuildCase{"KeysAddedLater", true, false},
                      BuildCase{"Interleaved", false, true},
                      BuildCase{"KeysAddedLaterAndInterleaved", true, true}),
    [](const ::testing::TestParamInfo<BuildCase>& info) {
      return info.param.name;
    });

// Once most of the places are dead the table is built again from the lists:
// the records left are found, the removed ones still refused.
TEST_F(RecordsTest, PositionsSurviveMostRecordsGoing) {
  Section* section = AddSection(*cfg_, "s");
  for (int k = 0; k < 3000; ++k) AddKey(*cfg_, *section, "k");
  ASSERT_NE(cfg_->positions.FindSection(section->position), nullptr);
  std::vector<PositionToken> gone;
  for (int k = 0; k < 2500; ++k) {
    Key* doomed = &*std::next(section->keys.begin(), k % 7 == 0 ? 1 : 0);
    gone.push_back(doomed->position);
    RemoveKey(*cfg_, *section, doomed);
    if (k % 500 == 0) {
      EXPECT_EQ(cfg_->positions.FindKey(gone.back()), nullptr) << k;
    }
  }
  ExpectPositionsIntact(*cfg_);
  for (PositionToken position : gone) {
    EXPECT_EQ(cfg_->positions.FindKey(position), nullptr) << position;
  }
}

// The first section and a section's first key are kept aside when handed
// out, before any table is built; removing them must drop what is kept.
TEST_F(RecordsTest, PositionsHandedOutFirstDieWithTheirRecords) {
  Section* first = AddSectionWithKeys("first", {"a", "b"});
  Section* second = AddSectionWithKeys("second", {"c"});
  const PositionToken first_key = cfg_->positions.FirstKey(*first);
  ASSERT_EQ(first_key, first->keys.front().position);
  const PositionTable::KeyPlace* place = cfg_->positions.FindKey(first_key);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->key->name, "a");
  const PositionToken key_b = cfg_->positions.KeyAfterFound();
  RemoveKey(*cfg_, *first, &*std::next(first->keys.begin()));  // b
  EXPECT_EQ(cfg_->positions.FindKey(key_b), nullptr);

  ASSERT_EQ(cfg_->positions.FirstKey(*first), first_key);
  RemoveKey(*cfg_, *first, &first->keys.front());
  EXPECT_EQ(cfg_->positions.FindKey(first_key), nullptr);
  EXPECT_EQ(cfg_->positions.FirstKey(*first), PositionToken{0});

  const PositionToken first_section = cfg_->positions.FirstSection();
  ASSERT_EQ(first_section, first->position);
  RemoveSection(*cfg_, first);
  EXPECT_EQ(cfg_->positions.FindSection(first_section), nullptr);
  EXPECT_EQ(cfg_->positions.FirstSection(), second->position);
  RemoveSection(*cfg_, second);
  EXPECT_EQ(cfg_->positions.FirstSection(), PositionToken{0});
}

}  // namespace
}  // namespace morvalt
