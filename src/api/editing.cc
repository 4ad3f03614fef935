// Exports that erase and rename sections and keys, set the password, and the
// empty exported class.

#include <string>

#include "api/guard.h"
#include "api/last_error.h"
#include "api/lookup.h"
#include "api/one_call_at_a_time.h"
#include "api/save_beside_readers.h"
#include "morvalt.h"
#include "persist/file_image.h"
#include "persist/tags.h"

namespace {

// A rename whole or not at all. The new name's storage is made before the
// record changes, so the rename itself copies without allocating; what may
// still fail is the name index taking the new name (lists long enough to be
// indexed), and the index is then dropped, to be rebuilt from the list by
// its next lookup (callers do so), while the record keeps its new name.
void ReserveName(std::string& name, const std::string& new_name) {
  if (name.capacity() < new_name.size()) name.reserve(new_name.size());
}

}  // namespace

bool cfgEraseKey(unsigned long handle, char const* section,
                 char const* key) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr || key == nullptr) {
    morvalt::NoteMissing(cfg);
    return false;
  }
  const std::string section_name(section);
  const std::string key_name(key);
  // A missing section is a failure; a missing key is not, and still saves.
  return morvalt::EditAndSaveBesideReaders(
             one_call_at_a_time, *cfg,
             [&] {
               morvalt::Section* found =
                   morvalt::FindSection(*cfg, section_name);
               if (found == nullptr) return false;
               if (morvalt::Key* doomed = morvalt::FindKey(*found, key_name)) {
                 morvalt::RemoveKey(*cfg, *found, doomed);
               }
               return true;
             })
      .ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

bool cfgEraseSection(unsigned long handle, char const* section) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr) {
    morvalt::NoteMissing(cfg);
    return false;
  }
  const std::string section_name(section);
  // A missing section still saves.
  return morvalt::EditAndSaveBesideReaders(
             one_call_at_a_time, *cfg,
             [&] {
               if (morvalt::Section* doomed =
                       morvalt::FindSection(*cfg, section_name)) {
                 morvalt::RemoveSection(*cfg, doomed);
               }
               return true;
             })
      .ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

void cfgEditSectionName(unsigned long handle, char const* section,
                        char const* new_name) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = nullptr;
  if (morvalt::LookupSection(handle, section, &cfg) == nullptr ||
      new_name == nullptr) {
    return morvalt::NoteMissing(cfg);
  }
  if (!morvalt::FitsElement(morvalt::kSectionName, new_name)) {
    return morvalt::NoteUnfit(cfg);
  }
  const std::string section_name(section);
  const std::string name(new_name);
  // No result to report: a failed save leaves the change in memory.
  (void)morvalt::EditAndSaveBesideReaders(one_call_at_a_time, *cfg, [&] {
    morvalt::Section* found = morvalt::FindSection(*cfg, section_name);
    if (found == nullptr) return false;
    ReserveName(found->name, name);
    try {
      morvalt::RenameSection(*cfg, *found, name);
    } catch (...) {
      cfg->section_index.Clear();
      throw;
    }
    return true;
  });
} catch (...) {
  morvalt::OnExportException();
}

void cfgEditKeyName(unsigned long handle, char const* section, char const* key,
                    char const* new_name) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = nullptr;
  if (morvalt::LookupKey(handle, section, key, &cfg) == nullptr ||
      new_name == nullptr) {
    return morvalt::NoteMissing(cfg);
  }
  if (!morvalt::FitsElement(morvalt::kKeyName, new_name)) {
    return morvalt::NoteUnfit(cfg);
  }
  const std::string section_name(section);
  const std::string key_name(key);
  const std::string name(new_name);
  // No result to report: a failed save leaves the change in memory.
  (void)morvalt::EditAndSaveBesideReaders(one_call_at_a_time, *cfg, [&] {
    morvalt::Section* owner = morvalt::FindSection(*cfg, section_name);
    morvalt::Key* found =
        owner != nullptr ? morvalt::FindKey(*owner, key_name) : nullptr;
    if (found == nullptr) return false;
    ReserveName(found->name, name);
    try {
      morvalt::RenameKey(*owner, *found, name);
    } catch (...) {
      owner->key_index.Clear();
      throw;
    }
    return true;
  });
} catch (...) {
  morvalt::OnExportException();
}

bool cfgSetPassword(unsigned long handle, char const* password) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) {
    morvalt::NoteMissing(cfg);
    return false;
  }
  const std::string new_password(morvalt::OrEmpty(password));
  std::string block;
  if (!morvalt::EncodePasswordBlock(new_password, &block).ok()) {
    morvalt::NoteUnfit(cfg);
    return false;
  }
  // The refresh before the change still reads the file with the old one.
  return morvalt::EditAndSaveBesideReaders(one_call_at_a_time, *cfg,
                                           [&] {
                                             cfg->password = new_password;
                                             return true;
                                           })
      .ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

CMorvalt& CMorvalt::operator=(CMorvalt const&) try {
  return *this;
} catch (...) {
  return morvalt::OnExportException<CMorvalt&>(*this);
}
