// Creating, finding and removing records, and the table of live positions.

#include "store/records.h"

#include <cstring>
#include <iterator>

namespace morvalt {
namespace {

// Unique in the whole process, so a position of another configuration, or of
// a record that is gone, is found in no table.
PositionToken NewPositionToken() {
  static PositionToken last = 0;
  return ++last;
}

}  // namespace

void PositionTable::AddSection(SectionList::iterator section) {
  if (built_) sections_.Insert(section->position, section);
}

void PositionTable::AddKey(Section* section, KeyList::iterator key) {
  if (built_) keys_.Insert(key->position, KeyPlace{section, key});
}

void PositionTable::Forget(PositionToken position) {
  if (!built_) return;
  if (position == ahead_token_) ahead_token_ = 0;
  if (position == section_ahead_token_) section_ahead_token_ = 0;
  sections_.Erase(position);
  keys_.Erase(position);
}

void PositionTable::BuildOnce() const {
  if (built_) return;
  // Built aside, so that an allocation failure leaves the table unbuilt
  // rather than built in part.
  TokenMap<SectionList::iterator> sections;
  TokenMap<KeyPlace> keys;
  for (auto section = lists_->begin(); section != lists_->end(); ++section) {
    sections.Insert(section->position, section);
    for (auto key = section->keys.begin(); key != section->keys.end(); ++key) {
      keys.Insert(key->position, KeyPlace{&*section, key});
    }
  }
  sections_ = std::move(sections);
  keys_ = std::move(keys);
  built_ = true;
}

const SectionList::iterator* PositionTable::FindSection(
    PositionToken position) const {
  BuildOnce();
  if (position != 0 && position == section_ahead_token_) {
    section_found_ = section_ahead_;
  } else {
    const SectionList::iterator* place = sections_.Find(position);
    if (place == nullptr) return nullptr;
    section_found_ = *place;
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

const PositionTable::KeyPlace* PositionTable::FindKeyInMap(
    PositionToken position) const {
  BuildOnce();
  if (position != 0 && position == ahead_token_) return Found(ahead_);
  const KeyPlace* place = keys_.Find(position);
  return place != nullptr ? Found(*place) : nullptr;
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
  section.position = NewPositionToken();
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
  key.position = NewPositionToken();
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
