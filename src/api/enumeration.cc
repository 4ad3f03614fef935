// Exports that walk the sections of a configuration and the keys of a
// section. A position from the host is only ever matched against the
// configuration's live positions (store/records.h), never followed.

#include <iterator>

#include "api/guard.h"
#include "api/lookup.h"
#include "api/one_call_at_a_time.h"
#include "api/open_edits.h"
#include "morvalt.h"

namespace {

using morvalt::PositionToken;

__POSITION* ToPosition(PositionToken token) {
  return reinterpret_cast<__POSITION*>(token);
}

PositionToken ToToken(__POSITION* position) {
  return reinterpret_cast<PositionToken>(position);
}

}  // namespace

__POSITION* cfgFindFirstSectionPosition(unsigned long handle) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) return nullptr;
  return ToPosition(cfg->positions.FirstSection());
} catch (...) {
  return morvalt::OnExportException<__POSITION*>(nullptr);
}

char const* cfgFindNextSection(unsigned long handle,
                               __POSITION*& position) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  if (position == nullptr) return morvalt::kStaticEmptyText;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  const morvalt::SectionList::iterator* place =
      cfg != nullptr ? cfg->positions.FindSection(ToToken(position)) : nullptr;
  if (place == nullptr) {
    position = nullptr;  // a walk that cannot go on ends
    return nullptr;
  }
  morvalt::SectionList::iterator next = std::next(*place);
  position = next == cfg->sections.end() ? nullptr : ToPosition(next->position);
  // The host passes this name back to walk the section's keys.
  morvalt::HandSectionName(*cfg, **place);
  return (*place)->name.c_str();
} catch (...) {
  position = nullptr;  // as any failure: the walk ends, and cannot spin
  return morvalt::OnExportException<char const*>(nullptr);
}

__POSITION* cfgFindFistKeyPosition(unsigned long handle,
                                   char const* section) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  morvalt::Config* cfg = nullptr;
  morvalt::Section* found = morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr) return nullptr;
  return ToPosition(cfg->positions.FirstKey(*found));
} catch (...) {
  return morvalt::OnExportException<__POSITION*>(nullptr);
}

void cfgFindNextKey(unsigned long handle, char const* section,
                    __POSITION*& position, char const*& key_name,
                    char const*& value, int& attribute) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  key_name = morvalt::kStaticEmptyText;
  value = morvalt::kStaticEmptyText;
  if (position == nullptr) return;
  // The named section must exist, but the position alone says which list is
  // walked: renaming the walked section keeps the walk going. A host that
  // passes the walked section's own name, as the library returned it, names
  // a section that exists, so the name need not be looked up.
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  const morvalt::PositionTable::KeyPlace* place =
      cfg != nullptr && section != nullptr
          ? cfg->positions.FindKey(ToToken(position))
          : nullptr;
  if (place != nullptr && section != place->section->name.c_str() &&
      morvalt::FindSectionRemembered(*cfg, section) == nullptr) {
    place = nullptr;
  }
  if (place == nullptr) {
    position = nullptr;  // a walk that cannot go on ends
    return;
  }
  position = ToPosition(cfg->positions.KeyAfterFound());
  key_name = place->key->name.c_str();
  value = place->key->value.c_str();
  attribute = place->key->attribute;
} catch (...) {
  // As any failure: the walk ends, and cannot spin.
  position = nullptr;
  key_name = morvalt::kStaticEmptyText;
  value = morvalt::kStaticEmptyText;
  morvalt::OnExportException();
}
