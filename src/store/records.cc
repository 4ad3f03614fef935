// Creating, finding and removing records, and the table of live positions.

#include "store/records.h"

#include "platform/nocase.h"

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
  sections_.emplace(section->position, section);
}

void PositionTable::AddKey(_struct_Section* section, KeyList::iterator key) {
  keys_.emplace(key->position, KeyPlace{section, key});
}

const SectionList::iterator* PositionTable::FindSection(
    PositionToken position) const {
  auto found = sections_.find(position);
  return found == sections_.end() ? nullptr : &found->second;
}

const PositionTable::KeyPlace* PositionTable::FindKey(
    PositionToken position) const {
  auto found = keys_.find(position);
  return found == keys_.end() ? nullptr : &found->second;
}

std::unique_ptr<_struct_Cfg> NewCfg(std::string_view path,
                                    std::string_view password,
                                    int32_t version) {
  auto cfg = std::make_unique<_struct_Cfg>();
  cfg->fileName = std::string(path);
  cfg->password = std::string(password);
  cfg->version = version;
  return cfg;
}

_struct_Section* AddSection(_struct_Cfg& cfg, std::string_view name) {
  _struct_Section& section = cfg.sections.emplace_back();
  section.name = std::string(name);
  section.position = NewPositionToken();
  cfg.positions.AddSection(std::prev(cfg.sections.end()));
  return &section;
}

_struct_Key* AddKey(_struct_Cfg& cfg, _struct_Section& section,
                    std::string_view name) {
  _struct_Key& key = section.keys.emplace_back();
  key.name = std::string(name);
  key.position = NewPositionToken();
  cfg.positions.AddKey(&section, std::prev(section.keys.end()));
  return &key;
}

_struct_Section* FindSection(_struct_Cfg& cfg, std::string_view name) {
  for (_struct_Section& section : cfg.sections) {
    if (NamesMatch(name, section.name)) return &section;
  }
  return nullptr;
}

_struct_Key* FindKey(_struct_Section& section, std::string_view name) {
  for (_struct_Key& key : section.keys) {
    if (NamesMatch(name, key.name)) return &key;
  }
  return nullptr;
}

void RemoveKey(_struct_Cfg& cfg, _struct_Section& section, _struct_Key* key) {
  const PositionTable::KeyPlace* place = cfg.positions.FindKey(key->position);
  if (place == nullptr || place->section != &section) return;
  KeyList::iterator doomed = place->key;
  cfg.positions.Forget(key->position);
  section.keys.erase(doomed);
}

void RemoveSection(_struct_Cfg& cfg, _struct_Section* section) {
  const SectionList::iterator* place =
      cfg.positions.FindSection(section->position);
  if (place == nullptr) return;
  SectionList::iterator doomed = *place;
  for (const _struct_Key& key : section->keys) cfg.positions.Forget(key.position);
  cfg.positions.Forget(section->position);
  cfg.sections.erase(doomed);
}

}  // namespace morvalt
