// Exports that erase and rename sections and keys, set the password, and the
// empty exported class.

#include "api/lookup.h"
#include "morvalt.h"
#include "persist/file_image.h"
#include "persist/save.h"
#include "persist/tags.h"

bool cfgEraseKey(unsigned long handle, char const* section, char const* key) {
  morvalt::_struct_Cfg* cfg = nullptr;
  morvalt::_struct_Section* found =
      morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr || key == nullptr) return false;
  if (morvalt::_struct_Key* doomed = morvalt::FindKey(*found, key)) {
    morvalt::RemoveKey(*cfg, *found, doomed);
  }
  return morvalt::SaveCfg(*cfg).ok();
}

bool cfgEraseSection(unsigned long handle, char const* section) {
  morvalt::_struct_Cfg* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr) return false;
  if (morvalt::_struct_Section* doomed = morvalt::FindSection(*cfg, section)) {
    morvalt::RemoveSection(*cfg, doomed);
  }
  return morvalt::SaveCfg(*cfg).ok();
}

void cfgEditSectionName(unsigned long handle, char const* section,
                        char const* new_name) {
  morvalt::_struct_Cfg* cfg = nullptr;
  morvalt::_struct_Section* found =
      morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr || new_name == nullptr ||
      !morvalt::FitsElement(morvalt::kSectionName, new_name)) {
    return;
  }
  found->name = new_name;
  (void)morvalt::SaveCfg(*cfg);  // no result to report
}

void cfgEditKeyName(unsigned long handle, char const* section,
                    char const* key, char const* new_name) {
  morvalt::_struct_Cfg* cfg = nullptr;
  morvalt::_struct_Key* found = morvalt::LookupKey(handle, section, key, &cfg);
  if (found == nullptr || new_name == nullptr ||
      !morvalt::FitsElement(morvalt::kKeyName, new_name)) {
    return;
  }
  found->name = new_name;
  (void)morvalt::SaveCfg(*cfg);  // no result to report
}

bool cfgSetPassword(unsigned long handle, char const* password) {
  morvalt::_struct_Cfg* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) return false;
  password = morvalt::OrEmpty(password);
  std::string block;
  if (!morvalt::EncodePasswordBlock(password, &block).ok()) return false;
  cfg->password = password;
  return morvalt::SaveCfg(*cfg).ok();
}

CMorvalt& CMorvalt::operator=(CMorvalt const&) { return *this; }
