// Exports that erase and rename sections and keys, set the password, and the
// empty exported class.

#include "api/guard.h"
#include "api/lookup.h"
#include "morvalt.h"
#include "persist/file_image.h"
#include "persist/save.h"
#include "persist/tags.h"

bool cfgEraseKey(unsigned long handle, char const* section,
                 char const* key) try {
  morvalt::Config* cfg = nullptr;
  morvalt::Section* found =
      morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr || key == nullptr) return false;
  if (morvalt::Key* doomed = morvalt::FindKey(*found, key)) {
    morvalt::RemoveKey(*cfg, *found, doomed);
  }
  return morvalt::SaveCfg(*cfg).ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

bool cfgEraseSection(unsigned long handle, char const* section) try {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr) return false;
  if (morvalt::Section* doomed = morvalt::FindSection(*cfg, section)) {
    morvalt::RemoveSection(*cfg, doomed);
  }
  return morvalt::SaveCfg(*cfg).ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

void cfgEditSectionName(unsigned long handle, char const* section,
                        char const* new_name) try {
  morvalt::Config* cfg = nullptr;
  morvalt::Section* found =
      morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr || new_name == nullptr ||
      !morvalt::FitsElement(morvalt::kSectionName, new_name)) {
    return;
  }
  morvalt::RenameSection(*cfg, *found, new_name);
  (void)morvalt::SaveCfg(*cfg);  // no result to report
} catch (...) {
  morvalt::OnExportException();
}

void cfgEditKeyName(unsigned long handle, char const* section,
                    char const* key, char const* new_name) try {
  morvalt::Config* cfg = nullptr;
  morvalt::Section* owner =
      morvalt::LookupSection(handle, section, &cfg);
  morvalt::Key* found = owner != nullptr && key != nullptr
                                    ? morvalt::FindKey(*owner, key)
                                    : nullptr;
  if (found == nullptr || new_name == nullptr ||
      !morvalt::FitsElement(morvalt::kKeyName, new_name)) {
    return;
  }
  morvalt::RenameKey(*owner, *found, new_name);
  (void)morvalt::SaveCfg(*cfg);  // no result to report
} catch (...) {
  morvalt::OnExportException();
}

bool cfgSetPassword(unsigned long handle, char const* password) try {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) return false;
  password = morvalt::OrEmpty(password);
  std::string block;
  if (!morvalt::EncodePasswordBlock(password, &block).ok()) return false;
  cfg->password = password;
  return morvalt::SaveCfg(*cfg).ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

CMorvalt& CMorvalt::operator=(CMorvalt const&) try {
  return *this;
} catch (...) {
  return morvalt::OnExportException<CMorvalt&>(*this);
}
