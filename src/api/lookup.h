// What every export does first: turn a handle and names from the host into
// records, treating null names as missing ones.

#ifndef MORVALT_API_LOOKUP_H_
#define MORVALT_API_LOOKUP_H_

#include "store/records.h"
#include "store/registry.h"

namespace morvalt {

// The one text returned when there is nothing to return; valid for good.
inline constexpr char kStaticEmptyText[] = "";

// A null text from the host where the empty text is meant.
inline const char* OrEmpty(const char* text) {
  return text != nullptr ? text : kStaticEmptyText;
}

// The first section named `section` of the configuration `handle`, or null
// when the handle is invalid, the name null or the section missing.
inline Section* LookupSection(unsigned long handle,
                                      const char* section,
                                      Config** cfg_out = nullptr) {
  Config* cfg = LookupCfg(handle);
  if (cfg_out != nullptr) *cfg_out = cfg;
  if (cfg == nullptr || section == nullptr) return nullptr;
  return FindSection(*cfg, section);
}

// The first key named `key` in that section, or null as above.
inline Key* LookupKey(unsigned long handle, const char* section,
                              const char* key,
                              Config** cfg_out = nullptr) {
  Section* found = LookupSection(handle, section, cfg_out);
  if (found == nullptr || key == nullptr) return nullptr;
  return FindKey(*found, key);
}

}  // namespace morvalt

#endif  // MORVALT_API_LOOKUP_H_
