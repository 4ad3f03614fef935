// The lookups of the store once they stop scanning: the name index must give
// the scan's answer (the first match in list order) through every add, erase
// and rename, and the position table must stay exact once it is built.

#include "store/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/nocase.h"
#include "platform/random_key.h"
#include "store/records.h"
#include "store/sip_hash.h"

namespace morvalt {
namespace {

// What the lookups must answer: the first record from the head whose name
// matches.
Section* ScanSections(Config& cfg, std::string_view name) {
  for (Section& section : cfg.sections) {
    if (NamesMatch(name, section.name)) return &section;
  }
  return nullptr;
}

Key* ScanKeys(Section& section, std::string_view name) {
  for (Key& key : section.keys) {
    if (NamesMatch(name, key.name)) return &key;
  }
  return nullptr;
}

// Each case runs on a list short enough to be scanned and on one long
// enough to be indexed, so both kinds of lookup are held to one answer.
const size_t kPaddings[] = {0, kIndexedListSize + 2};

class NameIndexTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < GetParam(); ++i) {
      AddSection(*cfg_, "pad" + std::to_string(i));
      AddKey(*cfg_, *keys_, "pad" + std::to_string(i));
    }
  }

  // A section and a key of the given names, at the tails of their lists.
  Section* NewSection(const std::string& name) {
    return AddSection(*cfg_, name);
  }
  Key* NewKey(const std::string& name) { return AddKey(*cfg_, *keys_, name); }

  std::unique_ptr<Config> cfg_ =
      NewCfg("index.cfg", "", FormatVersion::kVersion20);
  Section* keys_ = AddSection(*cfg_, "keys");
};

INSTANTIATE_TEST_SUITE_P(ScannedAndIndexed, NameIndexTest,
                         ::testing::ValuesIn(kPaddings));

TEST_P(NameIndexTest, RenamesThatMakeNamesMatchKeepTheFirstInListOrder) {
  Section* alpha = NewSection("Alpha");
  Section* beta = NewSection("Beta");
  Key* port = NewKey("Port");
  Key* host = NewKey("Host");
  // The found records are looked up first, as a host's calls would.
  ASSERT_EQ(FindSection(*cfg_, "alpha"), alpha);
  ASSERT_EQ(FindKey(*keys_, "port"), port);

  RenameSection(*cfg_, *beta, "ALPHA");
  RenameKey(*keys_, *host, "PORT");
  EXPECT_EQ(FindSection(*cfg_, "alpha"), alpha);
  EXPECT_EQ(FindSection(*cfg_, "beta"), nullptr);
  EXPECT_EQ(FindKey(*keys_, "Port"), port);
  EXPECT_EQ(FindKey(*keys_, "host"), nullptr);

  // The first one leaves the name: the second is found under it now.
  RenameSection(*cfg_, *alpha, "Gamma");
  RenameKey(*keys_, *port, "Gate");
  EXPECT_EQ(FindSection(*cfg_, "alpha"), beta);
  EXPECT_EQ(FindSection(*cfg_, "GAMMA"), alpha);
  EXPECT_EQ(FindKey(*keys_, "port"), host);
  EXPECT_EQ(FindKey(*keys_, "gate"), port);

  // And back: the earlier record takes the name first again.
  RenameSection(*cfg_, *alpha, "alpha");
  RenameKey(*keys_, *port, "pORT");
  EXPECT_EQ(FindSection(*cfg_, "Alpha"), alpha);
  EXPECT_EQ(FindKey(*keys_, "Port"), port);
}

TEST_P(NameIndexTest, ARecordRenamedIntoANameGoesWhereTheListHasIt) {
  // Three records take the name one after another, the last first: the
  // lookups follow list order, not the order of the renames.
  Section* first = NewSection("one");
  Section* second = NewSection("two");
  Section* third = NewSection("Target");
  ASSERT_EQ(FindSection(*cfg_, "target"), third);
  RenameSection(*cfg_, *second, "TARGET");
  EXPECT_EQ(FindSection(*cfg_, "target"), second);
  RenameSection(*cfg_, *first, "target");
  EXPECT_EQ(FindSection(*cfg_, "Target"), first);

  RemoveSection(*cfg_, first);
  EXPECT_EQ(FindSection(*cfg_, "target"), second);
  RemoveSection(*cfg_, third);  // the last namesake, not the first
  EXPECT_EQ(FindSection(*cfg_, "target"), second);
  RemoveSection(*cfg_, second);
  EXPECT_EQ(FindSection(*cfg_, "target"), nullptr);
}

TEST_P(NameIndexTest, ErasingTheFirstOfTwoNamesakesUncoversTheSecond) {
  Key* first = NewKey("Dup");
  NewKey("other");
  Key* second = NewKey("DUP");
  ASSERT_EQ(FindKey(*keys_, "dup"), first);
  RemoveKey(*cfg_, *keys_, first);
  EXPECT_EQ(FindKey(*keys_, "dup"), second);
  RemoveKey(*cfg_, *keys_, second);
  EXPECT_EQ(FindKey(*keys_, "dup"), nullptr);
  // A new namesake is found again, at the tail.
  Key* again = NewKey("dUp");
  EXPECT_EQ(FindKey(*keys_, "DUP"), again);
}

TEST_P(NameIndexTest, ACaseChangeKeepsTheRecordsPlaceAmongItsNamesakes) {
  Section* first = NewSection("View");
  Section* second = NewSection("VIEW");
  ASSERT_EQ(FindSection(*cfg_, "view"), first);
  RenameSection(*cfg_, *second, "view");
  RenameSection(*cfg_, *first, "vIEW");
  EXPECT_EQ(FindSection(*cfg_, "View"), first);
  EXPECT_EQ(first->name, "vIEW");
  RemoveSection(*cfg_, first);
  EXPECT_EQ(FindSection(*cfg_, "View"), second);
}

TEST_P(NameIndexTest, RenamingToItsOwnNameText) {
  // Hosts pass back the very text the library gave them.
  Section* section = NewSection("Window");
  Key* key = NewKey("Width");
  ASSERT_EQ(FindSection(*cfg_, "window"), section);
  RenameSection(*cfg_, *section, section->name);
  RenameKey(*keys_, *key, key->name);
  EXPECT_EQ(section->name, "Window");
  EXPECT_EQ(key->name, "Width");
  EXPECT_EQ(FindSection(*cfg_, "WINDOW"), section);
  EXPECT_EQ(FindKey(*keys_, "WIDTH"), key);
  // A part of its own name, which changes the name it is looked up under.
  RenameSection(*cfg_, *section, std::string_view(section->name).substr(0, 3));
  EXPECT_EQ(FindSection(*cfg_, "win"), section);
  EXPECT_EQ(FindSection(*cfg_, "window"), nullptr);
}

TEST_P(NameIndexTest, ALongListEmptiedAndFilledAgain) {
  std::vector<Key*> added;
  for (size_t i = 0; i < kIndexedListSize + 1; ++i) {
    added.push_back(NewKey("k" + std::to_string(i)));
  }
  ASSERT_EQ(FindKey(*keys_, "K3"), added[3]);
  while (!keys_->keys.empty()) {
    RemoveKey(*cfg_, *keys_, &keys_->keys.front());
  }
  EXPECT_EQ(FindKey(*keys_, "k3"), nullptr);
  Key* fresh = NewKey("K3");
  EXPECT_EQ(FindKey(*keys_, "k3"), fresh);
  EXPECT_EQ(FindKey(*keys_, "k4"), nullptr);
}

TEST(NameIndex, NamesThatLeaveTheIndexLeaveNoGapInIt) {
  // Enough names for runs of neighbouring slots: each erased name frees a
  // slot, and the names probed past it must still be found.
  std::unique_ptr<Config> cfg =
      NewCfg("gaps.cfg", "", FormatVersion::kVersion20);
  Section* section = AddSection(*cfg, "S");
  std::vector<Key*> keys;
  for (int i = 0; i < 1000; ++i) {
    keys.push_back(AddKey(*cfg, *section, "key" + std::to_string(i)));
  }
  ASSERT_EQ(FindKey(*section, "KEY0"), keys[0]);  // builds the index
  for (int i = 0; i < 1000; i += 3) RemoveKey(*cfg, *section, keys[i]);
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "Key" + std::to_string(i);
    EXPECT_EQ(FindKey(*section, name), i % 3 == 0 ? nullptr : keys[i]) << name;
  }
}

TEST(NameIndex, AgreesWithAScanThroughRandomChanges) {
  // Few names in many spellings, lists that grow past the length where the
  // index takes over and shrink again, and every kind of change: every
  // lookup after every change must give the scan's answer.
  const std::vector<std::string> kNames = {
      "a",
      "Width",
      "Height",
      "Colour",
      "Recent File",
      "Path",
      "\xC4rger",  // Windows-1252 letters fold too
      "longer than eight",
      "0123456789abcdefX"};
  std::mt19937 random(12345);
  auto pick = [&](size_t n) {
    return static_cast<size_t>(random() % static_cast<unsigned>(n));
  };
  // A name of the pool with each letter at random in either case.
  auto spelled = [&](const std::string& name) {
    std::string out = name;
    for (char& c : out) {
      const unsigned char byte = static_cast<unsigned char>(c);
      for (int other = 0; other < 256; ++other) {
        if (other != byte &&
            FoldCase(static_cast<unsigned char>(other)) == FoldCase(byte) &&
            random() % 2 == 0) {
          c = static_cast<char>(other);
        }
      }
    }
    return out;
  };
  auto name = [&] { return spelled(kNames[pick(kNames.size())]); };

  std::unique_ptr<Config> cfg =
      NewCfg("random.cfg", "", FormatVersion::kVersion20);
  for (int step = 0; step < 4000; ++step) {
    // Phases of growth and of shrinking, with most keys going to the first
    // few sections, so that both lists cross the length where the index
    // takes over, both ways.
    const bool growing = (step / 400) % 2 == 0;
    const size_t action = pick(10);
    if (cfg->sections.empty()) {
      AddSection(*cfg, name());
      continue;
    }
    const size_t count = cfg->sections.size();
    Section& section = *std::next(
        cfg->sections.begin(),
        pick(4) != 0 ? pick(std::min<size_t>(count, 3)) : pick(count));
    Key* key = section.keys.empty() ? nullptr
                                    : &*std::next(section.keys.begin(),
                                                  pick(section.keys.size()));
    if (growing) {
      if (action == 0) {
        AddSection(*cfg, name());
      } else if (action <= 5 || key == nullptr) {
        AddKey(*cfg, section, name());
      } else if (action == 6) {
        RenameKey(section, *key, name());
      } else if (action == 7) {
        RenameSection(*cfg, section, name());
      } else {
        RemoveKey(*cfg, section, key);
      }
    } else if (action <= 1) {
      RemoveSection(*cfg, &section);
    } else if (action <= 5 && key != nullptr) {
      RemoveKey(*cfg, section, key);
    } else if (action == 6 && key != nullptr) {
      RenameKey(section, *key, name());
    } else if (action == 7) {
      RenameSection(*cfg, section, name());
    } else {
      AddKey(*cfg, section, name());
    }
    for (const std::string& base : kNames) {
      const std::string asked = spelled(base);
      ASSERT_EQ(FindSection(*cfg, asked), ScanSections(*cfg, asked))
          << "step " << step << ", section " << asked;
      for (Section& each : cfg->sections) {
        ASSERT_EQ(FindKey(each, asked), ScanKeys(each, asked))
            << "step " << step << ", section " << each.name << ", key "
            << asked;
      }
    }
  }
}

TEST(NameIndexHash, NamesThatMatchHashAlike) {
  // Every byte against every byte it folds with, at every place of names
  // of every length the hash reads differently (short names, whole words,
  // a last word that overlaps the one before).
  std::vector<std::vector<unsigned char>> partners(256);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (FoldCase(static_cast<unsigned char>(a)) ==
          FoldCase(static_cast<unsigned char>(b))) {
        partners[a].push_back(static_cast<unsigned char>(b));
      }
    }
  }
  for (size_t length = 1; length <= 19; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string name(length, 'x');
      for (int c = 0; c < 256; ++c) {
        name[at] = static_cast<char>(c);
        const uint64_t hash = FoldedNameHash(name);
        for (unsigned char partner : partners[c]) {
          std::string other = name;
          other[at] = static_cast<char>(partner);
          ASSERT_EQ(FoldedNameHash(other), hash)
              << "length " << length << " at " << at << ": " << c << " and "
              << static_cast<int>(partner);
          ASSERT_TRUE(SameFoldedName(name, other)) << length << " " << at;
        }
      }
    }
  }
}

TEST(NameIndexHash, IsSipHash13OfTheFoldedBytesUnderAKey) {
  // Byte by byte, as the definition reads a message: every length the hash
  // splits differently into whole words and a last one.
  auto reference = [](const std::string& name, uint64_t k0, uint64_t k1) {
    SipHash13 hash(k0, k1);
    uint64_t word = 0;
    for (size_t i = 0; i < name.size(); ++i) {
      word |=
          static_cast<uint64_t>(FoldCase(static_cast<unsigned char>(name[i])))
          << (8 * (i % 8));
      if (i % 8 == 7) {
        hash.Absorb(word);
        word = 0;
      }
    }
    return hash.Finish(SipHash13::LastWord(word, name.size()));
  };
  const std::string letters =
      "Name\xC4\xE9Of-Forty_Bytes.Or#More\xFF\x80xyzKEY1234";
  for (size_t length = 0; length <= 40; ++length) {
    const std::string name = letters.substr(0, length);
    EXPECT_EQ(FoldedNameHashWithKey(name, 1, 2), reference(name, 1, 2))
        << "length " << length;
    EXPECT_NE(FoldedNameHashWithKey(name, 1, 2),
              FoldedNameHashWithKey(name, 1, 3))
        << "another key, another hash; length " << length;
  }
}

TEST(NameIndexHash, EachProcessDrawsItsOwnKey) {
  // Two draws stand for two processes: the key is one draw per process.
  const RandomKey one = DrawRandomKey();
  const RandomKey other = DrawRandomKey();
  EXPECT_FALSE(one.k0 == other.k0 && one.k1 == other.k1);
  EXPECT_NE(FoldedNameHashWithKey("section", one.k0, one.k1),
            FoldedNameHashWithKey("section", other.k0, other.k1));
  // Within the process the key stays: a table built before a lookup finds
  // its names.
  EXPECT_EQ(FoldedNameHash("Section"), FoldedNameHash("sECTION"));
}

TEST(NameIndexHash, ComparisonsLookAtEveryByte) {
  // One byte changed anywhere in names of each length the comparison reads
  // differently: a letter's other case matches, any other byte does not.
  for (size_t length = 1; length <= 19; ++length) {
    const std::string name =
        std::string("NameOfNineteenBytes").substr(0, length);
    for (size_t at = 0; at < length; ++at) {
      std::string other_case = name;
      other_case[at] = static_cast<char>(other_case[at] ^ 0x20);
      EXPECT_TRUE(SameName(name, other_case)) << name << " at " << at;
      EXPECT_TRUE(SameFoldedName(name, other_case)) << name << " at " << at;
      std::string other = name;
      other[at] = '#';
      EXPECT_FALSE(SameName(name, other)) << name << " at " << at;
      EXPECT_FALSE(SameFoldedName(name, other)) << name << " at " << at;
    }
    EXPECT_FALSE(SameName(name, name + "s")) << name;
  }
  EXPECT_TRUE(SameName("", ""));
}

// The position table is built by its first query and kept from then on; a
// walk's look-ahead must not outlive the key it points at.
TEST(PositionLookups, TableBuiltLateSeesEveryLiveRecordAndNoOther) {
  std::unique_ptr<Config> cfg =
      NewCfg("positions.cfg", "", FormatVersion::kVersion20);
  Section* before = AddSection(*cfg, "before");
  Key* early = AddKey(*cfg, *before, "early");
  Key* gone = AddKey(*cfg, *before, "gone");
  const PositionToken gone_token = gone->position;
  RemoveKey(*cfg, *before, gone);  // the first query comes after this

  const PositionTable::KeyPlace* place =
      cfg->positions.FindKey(early->position);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(&*place->key, early);
  EXPECT_EQ(cfg->positions.FindKey(gone_token), nullptr);

  Section* after = AddSection(*cfg, "after");
  Key* late = AddKey(*cfg, *after, "late");
  ASSERT_NE(cfg->positions.FindSection(after->position), nullptr);
  EXPECT_EQ(&**cfg->positions.FindSection(after->position), after);
  place = cfg->positions.FindKey(late->position);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->section, after);
  EXPECT_EQ(&*place->key, late);
}

TEST(PositionLookups, AWalkLookingAheadAtAnErasedKeyFindsNothing) {
  std::unique_ptr<Config> cfg =
      NewCfg("walk.cfg", "", FormatVersion::kVersion20);
  Section* section = AddSection(*cfg, "S");
  Key* first = AddKey(*cfg, *section, "a");
  Key* second = AddKey(*cfg, *section, "b");
  Key* third = AddKey(*cfg, *section, "c");
  const PositionToken second_token = second->position;

  // Finding the first key looks ahead at the second, which then goes.
  ASSERT_NE(cfg->positions.FindKey(first->position), nullptr);
  RemoveKey(*cfg, *section, second);
  EXPECT_EQ(cfg->positions.FindKey(second_token), nullptr);

  // The walk goes on from the first key to the third.
  const PositionTable::KeyPlace* place =
      cfg->positions.FindKey(first->position);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(&*std::next(place->key), third);
  place = cfg->positions.FindKey(third->position);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(&*place->key, third);

  // Finding a section looks ahead at its first key: erasing the section
  // must not leave that behind either.
  const PositionToken first_token = first->position;
  const PositionToken third_token = third->position;
  ASSERT_NE(cfg->positions.FindSection(section->position), nullptr);
  RemoveSection(*cfg, section);
  EXPECT_EQ(cfg->positions.FindKey(first_token), nullptr);
  EXPECT_EQ(cfg->positions.FindKey(third_token), nullptr);
}

TEST(PositionLookups, ManyPositionsComeAndGo) {
  // Enough records to make the table grow, and erasures that move entries
  // back into the gaps they leave: every live position is found at its
  // record, every dead one nowhere.
  std::unique_ptr<Config> cfg =
      NewCfg("many.cfg", "", FormatVersion::kVersion20);
  std::vector<std::pair<PositionToken, Key*>> live;
  std::vector<PositionToken> dead;
  Section* section = AddSection(*cfg, "S");
  cfg->positions.FindSection(section->position);  // built from here on
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      Key* key = AddKey(*cfg, *section, "k");
      live.emplace_back(key->position, key);
    } else {
      size_t doomed = random() % live.size();
      dead.push_back(live[doomed].first);
      RemoveKey(*cfg, *section, live[doomed].second);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(doomed));
    }
  }
  for (const auto& entry : live) {
    const PositionTable::KeyPlace* place = cfg->positions.FindKey(entry.first);
    ASSERT_NE(place, nullptr) << entry.first;
    EXPECT_EQ(&*place->key, entry.second) << entry.first;
  }
  for (PositionToken token : dead) {
    EXPECT_EQ(cfg->positions.FindKey(token), nullptr) << token;
  }
}

}  // namespace
}  // namespace morvalt
