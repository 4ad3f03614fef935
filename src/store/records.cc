// Creating, finding and removing records, and the table of live positions.

#include "store/records.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace morvalt {
namespace {

// Unique in the whole process, so a position of another configuration, or of
// a record that is gone, is found in no table. Sections count the odd
// numbers and keys the even ones, so the records of one kind read from a
// file stand one step apart in their own numbers.
PositionToken NewSectionPosition() {
  static PositionToken last = 1;
  return last += 2;
}

PositionToken NewKeyPosition() {
  static PositionToken last = 0;
  return last += 2;
}

bool IsSectionPosition(PositionToken position) { return (position & 1) != 0; }

// More dead places than live ones, and enough of them to matter: the table
// is built again from the lists rather than kept growing.
constexpr size_t kDeadPlacesKept = 1024;

}  // namespace

void PositionTable::AddSection(SectionList::iterator section) noexcept {
  if (!built_) return;
  try {
    parts_.sections.Append(section->position, section);
  } catch (...) {
    Drop();
  }
}

void PositionTable::AddKey(Section* section, KeyList::iterator key) noexcept {
  if (!built_) return;
  try {
    AppendKey(parts_, section, key);
  } catch (...) {
    Drop();  // a key without its section start must not be found
  }
}

void PositionTable::Forget(PositionToken position) noexcept {
  if (position == ahead_token_) ahead_token_ = 0;
  if (position == section_ahead_token_) section_ahead_token_ = 0;
  if (!built_) return;
  if (IsSectionPosition(position)) {
    parts_.sections.Forget(position);
  } else {
    parts_.keys.Forget(position);
  }
  const size_t dead = parts_.sections.dead_count() + parts_.keys.dead_count();
  const size_t places = parts_.sections.size() + parts_.keys.size();
  if (dead > kDeadPlacesKept && dead * 2 > places) Drop();
}

void PositionTable::Drop() const noexcept {
  built_ = false;
  parts_ = Parts();
}

void PositionTable::AppendKey(Parts& parts, Section* section,
                              KeyList::iterator key) {
  parts.keys.Append(key->position, key);
  if (parts.key_sections.empty() ||
      parts.key_sections.back().section != section) {
    parts.key_sections.push_back(SectionStart{parts.keys.size() - 1, section});
  }
}

// The common case, a configuration read from its file (or built at its
// tail): the lists already hold the positions rising. False, with `parts`
// in part filled, where they do not.
bool PositionTable::BuildInListOrder(SectionList& lists, Parts& parts) {
  PositionToken last_section = 0;
  PositionToken last_key = 0;
  for (auto section = lists.begin(); section != lists.end(); ++section) {
    if (section->position <= last_section) return false;
    last_section = section->position;
    parts.sections.Append(section->position, section);
    for (auto key = section->keys.begin(); key != section->keys.end(); ++key) {
      if (key->position <= last_key) return false;
      last_key = key->position;
      AppendKey(parts, &*section, key);
    }
  }
  return true;
}

// Records added to earlier sections, or reordered by a merge with the file,
// stand out of the order of their positions: sorted first.
void PositionTable::BuildSorted(SectionList& lists, size_t key_count,
                                Parts& parts) {
  struct KeyEntry {
    PositionToken position;
    Section* section;
    KeyList::iterator key;
  };
  std::vector<SectionList::iterator> sections;
  std::vector<KeyEntry> keys;
  sections.reserve(lists.size());
  keys.reserve(key_count);
  for (auto section = lists.begin(); section != lists.end(); ++section) {
    sections.push_back(section);
    for (auto key = section->keys.begin(); key != section->keys.end(); ++key) {
      keys.push_back(KeyEntry{key->position, &*section, key});
    }
  }
  std::sort(sections.begin(), sections.end(),
            [](SectionList::iterator a, SectionList::iterator b) {
              return a->position < b->position;
            });
  std::sort(keys.begin(), keys.end(), [](const KeyEntry& a, const KeyEntry& b) {
    return a.position < b.position;
  });
  parts.sections.Reserve(sections.size());
  parts.keys.Reserve(keys.size());
  for (SectionList::iterator section : sections) {
    parts.sections.Append(section->position, section);
  }
  for (const KeyEntry& key : keys) AppendKey(parts, key.section, key.key);
}

void PositionTable::BuildOnce() const {
  if (built_) return;
  // Built aside, so that an allocation failure leaves the table unbuilt
  // rather than built in part.
  size_t key_count = 0;
  for (const Section& section : *lists_) key_count += section.keys.size();
  Parts parts;
  parts.sections.Reserve(lists_->size());
  parts.keys.Reserve(key_count);
  if (!BuildInListOrder(*lists_, parts)) {
    parts = Parts();
    BuildSorted(*lists_, key_count, parts);
  }
  parts_ = std::move(parts);
  built_ = true;
}

PositionToken PositionTable::FirstSection() const {
  if (lists_->empty()) return 0;
  section_ahead_ = lists_->begin();
  section_ahead_token_ = section_ahead_->position;
  return section_ahead_token_;
}

PositionToken PositionTable::FirstKey(Section& section) const {
  if (section.keys.empty()) return 0;
  ahead_ = KeyPlace{&section, section.keys.begin()};
  ahead_token_ = ahead_.key->position;
  return ahead_token_;
}

const SectionList::iterator* PositionTable::FindSection(
    PositionToken position) const {
  if (position != 0 && position == section_ahead_token_) {
    section_found_ = section_ahead_;
  } else {
    BuildOnce();  // by any query the kept places do not answer
    if (!IsSectionPosition(position)) return nullptr;
    const size_t index = parts_.sections.Find(position);
    if (index == SectionRuns::kNone) return nullptr;
    section_found_ = parts_.sections.At(index);
  }
  SectionList::iterator next = std::next(section_found_);
  section_ahead_token_ = next != lists_->end() ? next->position : 0;
  section_ahead_ = next;
  if (!section_found_->keys.empty()) {
    ahead_token_ = section_found_->keys.front().position;
    ahead_ = KeyPlace{&*section_found_, section_found_->keys.begin()};
  }
  return &section_found_;
}

const PositionTable::KeyPlace* PositionTable::FindKeyInRuns(
    PositionToken position) const {
  BuildOnce();
  if (position == 0 || IsSectionPosition(position)) return nullptr;
  const size_t index = parts_.keys.Find(position);
  if (index == KeyRuns::kNone) return nullptr;
  // The last stretch that starts at or before the key's place.
  const auto& starts = parts_.key_sections;
  auto start = std::upper_bound(starts.begin(), starts.end(), index,
                                [](size_t wanted, const SectionStart& each) {
                                  return wanted < each.index;
                                });
  --start;
  return Found(KeyPlace{start->section, parts_.keys.At(index)});
}

std::unique_ptr<Config> NewCfg(std::string_view path, std::string_view password,
                               FormatVersion version) {
  auto cfg = std::make_unique<Config>();
  cfg->path = std::string(path);
  cfg->password = std::string(password);
  cfg->file_password = cfg->password;
  cfg->version = version;
  return cfg;
}

Section* AddSection(Config& cfg, std::string_view name, std::string_view memo) {
  const uint64_t order =
      cfg.sections.empty() ? 1 : cfg.sections.back().order + 1;
  Section& section = cfg.sections.emplace_back(&cfg.nodes, name, memo);
  section.position = NewSectionPosition();
  section.order = order;
  // Added to the lookups as well, or not at all.
  try {
    cfg.positions.AddSection(std::prev(cfg.sections.end()));
    cfg.section_index.Added(section);
  } catch (...) {
    cfg.positions.Forget(section.position);
    cfg.sections.pop_back();
    throw;
  }
  return &section;
}

Key* AddKey(Config& cfg, Section& section, std::string_view name,
            std::string_view value, int32_t attribute, std::string_view memo) {
  const uint64_t order =
      section.keys.empty() ? 1 : section.keys.back().order + 1;
  Key& key = section.keys.emplace_back(name, value, attribute, memo);
  key.position = NewKeyPosition();
  key.order = order;
  try {
    cfg.positions.AddKey(&section, std::prev(section.keys.end()));
    section.key_index.Added(key);
  } catch (...) {
    cfg.positions.Forget(key.position);
    section.keys.pop_back();
    throw;
  }
  return &key;
}

Section* FindSection(Config& cfg, std::string_view name) {
  return cfg.section_index.Find(cfg.sections, name);
}

Key* FindKey(Section& section, std::string_view name) {
  return section.key_index.Find(section.keys, name);
}

Section* FindSectionRemembered(Config& cfg, const char* name) {
  SectionLookups& kept = cfg.section_lookups;
  // The handed text is the name of a live section; when no two names fold
  // alike, that section is the first match of it.
  if (name == kept.handed_text && cfg.section_index.NamesAllDiffer()) {
    return kept.handed;
  }
  const std::string_view asked(name);
  if (kept.answer != nullptr && asked.size() == kept.asked_size &&
      std::memcmp(name, kept.asked, asked.size()) == 0) {
    return kept.answer;
  }
  Section* found = FindSection(cfg, asked);
  if (found != nullptr && asked.size() <= SectionLookups::kAskedRoom) {
    std::memcpy(kept.asked, name, asked.size());
    kept.asked_size = asked.size();
    kept.answer = found;
  }
  return found;
}

// A name that is already the record's, byte for byte, is not stored again,
// so a text of it handed to a host is never rewritten by such a rename.
void RenameSection(Config& cfg, Section& section, std::string_view name) {
  if (section.name == name) return;
  ForgetSectionLookups(cfg);
  cfg.section_index.Rename(section, name);
}

void RenameKey(Section& section, Key& key, std::string_view name) {
  if (key.name == name) return;
  section.key_index.Rename(key, name);
}

void RemoveKey(Config& cfg, Section& section, Key* key) {
  const PositionTable::KeyPlace* place = cfg.positions.FindKey(key->position);
  if (place == nullptr || place->section != &section) return;
  KeyList::iterator doomed = place->key;
  cfg.positions.Forget(key->position);
  section.key_index.Removing(section.keys, *doomed);
  section.keys.erase(doomed);
}

void RemoveSection(Config& cfg, Section* section) {
  const SectionList::iterator* place =
      cfg.positions.FindSection(section->position);
  if (place == nullptr) return;
  SectionList::iterator doomed = *place;
  ForgetSectionLookups(cfg);
  for (const Key& key : section->keys) cfg.positions.Forget(key.position);
  cfg.positions.Forget(section->position);
  cfg.section_index.Removing(cfg.sections, *doomed);
  cfg.sections.erase(doomed);
}

}  // namespace morvalt
