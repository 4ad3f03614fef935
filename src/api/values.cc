// Exports that read and write values, as text or as 32-bit integers.

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "api/guard.h"
#include "api/last_error.h"
#include "api/lookup.h"
#include "api/one_call_at_a_time.h"
#include "api/open_edits.h"
#include "api/save_beside_readers.h"
#include "morvalt.h"
#include "persist/tags.h"
#include "store/integer_text.h"

using morvalt::Key;

char const* cfgGetValue(unsigned long handle, char const* section,
                        char const* key, char const* fallback) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? found->value.c_str() : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

int cfgGetValue(unsigned long handle, char const* section, char const* key,
                int fallback) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? morvalt::ParseInteger(found->value) : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

long cfgGetValue(unsigned long handle, char const* section, char const* key,
                 long fallback) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? morvalt::ParseInteger(found->value) : fallback;
} catch (...) {
  return morvalt::OnExportException(fallback);
}

namespace {

// The text setter's work, shared by both setters.
bool SetValueText(morvalt::ExportLock& held, unsigned long handle,
                  const char* section, const char* key, const char* value,
                  int integer_flag) {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr || section == nullptr || key == nullptr) {
    morvalt::NoteMissing(cfg);
    return false;
  }
  value = morvalt::OrEmpty(value);
  if (!morvalt::FitsElement(morvalt::kSectionName, section) ||
      !morvalt::FitsElement(morvalt::kKeyName, key) ||
      !morvalt::FitsElement(morvalt::kKeyValue, value)) {
    morvalt::NoteUnfit(cfg);
    return false;
  }
  // The texts may point into the very records they change, or into records
  // that the refresh before the change replaces: they are held first.
  const std::string section_name(section);
  const std::string key_name(key);
  const morvalt::HostText new_value(value);
  // Only a text that reads back as itself is marked, so reopening the file
  // never rewrites a value.
  const int32_t attribute =
      integer_flag != 0 && morvalt::IsCanonicalInteger(new_value.view()) ? 1
                                                                         : 0;
  return morvalt::EditAndSaveBesideReaders(
             held, *cfg,
             [&] {
               // Whole or not at all: each step below either allocates
               // and changes nothing when that fails, or cannot fail.
               morvalt::Section* found =
                   morvalt::FindSection(*cfg, section_name);
               if (found == nullptr) {
                 found = morvalt::AddSection(*cfg, section_name);
                 try {
                   morvalt::AddKey(*cfg, *found, key_name, new_value.view(),
                                   attribute);
                 } catch (...) {
                   morvalt::RemoveSection(*cfg, found);
                   throw;
                 }
                 return true;
               }
               Key* record = morvalt::FindKey(*found, key_name);
               if (record == nullptr) {
                 record = morvalt::AddKey(*cfg, *found, key_name,
                                          new_value.view(), attribute);
               } else {
                 record->value.assign(new_value.view());
                 record->attribute = attribute;
               }
               // The caller's letter case wins. The names found match the
               // caller's, so they are as long: a rename reuses their
               // storage and allocates nothing.
               morvalt::RenameSection(*cfg, *found, section_name);
               morvalt::RenameKey(*found, *record, key_name);
               return true;
             })
      .ok();
}

}  // namespace

bool cfgSetValue(unsigned long handle, char const* section, char const* key,
                 char const* value, int integer_flag) try {
  morvalt::ExportLock one_call_at_a_time;
  return SetValueText(one_call_at_a_time, handle, section, key, value,
                      integer_flag);
} catch (...) {
  return morvalt::OnExportException(false);
}

bool cfgSetValue(unsigned long handle, char const* section, char const* key,
                 long value) try {
  morvalt::ExportLock one_call_at_a_time;
#if LONG_MAX > INT32_MAX
  if (value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    morvalt::NoteUnfit();
    return false;
  }
#endif
  std::string text = morvalt::FormatInteger(static_cast<int32_t>(value));
  return SetValueText(one_call_at_a_time, handle, section, key, text.c_str(),
                      1);
} catch (...) {
  return morvalt::OnExportException(false);
}
