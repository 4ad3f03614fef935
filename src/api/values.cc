// Exports that read and write values, as text or as 32-bit integers.

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "api/guard.h"
#include "api/lookup.h"
#include "morvalt.h"
#include "persist/save.h"
#include "persist/tags.h"
#include "store/integer_text.h"

using morvalt::Key;

char const* cfgGetValue(unsigned long handle, char const* section,
                        char const* key, char const* fallback) try {
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? found->value.c_str() : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

int cfgGetValue(unsigned long handle, char const* section, char const* key,
                int fallback) try {
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? morvalt::ParseInteger(found->value) : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

long cfgGetValue(unsigned long handle, char const* section, char const* key,
                 long fallback) try {
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? morvalt::ParseInteger(found->value) : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

bool cfgSetValue(unsigned long handle, char const* section, char const* key,
                 char const* value, int integer_flag) try {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr || key == nullptr) return false;
  value = morvalt::OrEmpty(value);
  if (!morvalt::FitsElement(morvalt::kSectionName, section) ||
      !morvalt::FitsElement(morvalt::kKeyName, key) ||
      !morvalt::FitsElement(morvalt::kKeyValue, value)) {
    return false;
  }
  // The texts may point into the very records they replace: the names are
  // copied first, and the value is stored before the names change.
  const std::string section_name(section);
  const std::string key_name(key);
  morvalt::Section* found = morvalt::FindSection(*cfg, section_name);
  if (found == nullptr) found = morvalt::AddSection(*cfg, section_name);
  Key* record = morvalt::FindKey(*found, key_name);
  if (record == nullptr) record = morvalt::AddKey(*cfg, *found, key_name);
  record->value = value;
  morvalt::RenameSection(*cfg, *found, section_name);  // the caller's case wins
  morvalt::RenameKey(*found, *record, key_name);
  // Only a text that reads back as itself is marked, so reopening the file
  // never rewrites a value.
  record->attribute =
      integer_flag != 0 && morvalt::IsCanonicalInteger(record->value) ? 1 : 0;
  return morvalt::SaveCfg(*cfg).ok();
} catch (...) {
  return morvalt::OnExportException(false);
}

bool cfgSetValue(unsigned long handle, char const* section, char const* key,
                 long value) try {
#if LONG_MAX > INT32_MAX
  if (value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
#endif
  std::string text = morvalt::FormatInteger(static_cast<int32_t>(value));
  return cfgSetValue(handle, section, key, text.c_str(), 1);
} catch (...) {
  return morvalt::OnExportException(false);
}
