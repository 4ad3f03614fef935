// What every export does first: turn a handle and names from the host into
// records, treating null names as missing ones.

#ifndef MORVALT_API_LOOKUP_H_
#define MORVALT_API_LOOKUP_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "store/records.h"
#include "store/registry.h"

namespace morvalt {

// The one text returned when there is nothing to return; valid for good.
inline constexpr char kStaticEmptyText[] = "";

// A null text from the host where the empty text is meant.
inline const char* OrEmpty(const char* text) {
  return text != nullptr ? text : kStaticEmptyText;
}

// A text from the host, held across the refresh that precedes a change.
// The host may pass a text the library handed out, which lives in a record.
// A refresh never frees or overwrites a record's text kept on the heap (it
// retires it, store/record_merge.h), but a short text lives inside its
// record and is rewritten in place: short texts are copied, long ones are
// only pointed at, so a large value is not copied twice.
class HostText {
 public:
  explicit HostText(const char* text) : view_(text) {
    if (view_.size() < kCopiedBelow) {
      copy_.assign(view_.data(), view_.size());
      view_ = copy_;
    }
  }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;

  std::string_view view() const { return view_; }

 private:
  static constexpr size_t kCopiedBelow = 4096;
  std::string copy_;
  std::string_view view_;
};

// The first section named `section` of the configuration `handle`, or null
// when the handle is invalid, the name null or the section missing. A run of
// calls naming one section finds it once (FindSectionRemembered).
inline Section* LookupSection(unsigned long handle, const char* section,
                              Config** cfg_out = nullptr) {
  Config* cfg = LookupCfg(handle);
  if (cfg_out != nullptr) *cfg_out = cfg;
  if (cfg == nullptr || section == nullptr) return nullptr;
  return FindSectionRemembered(*cfg, section);
}

// The first key named `key` in that section, or null as above.
inline Key* LookupKey(unsigned long handle, const char* section,
                      const char* key, Config** cfg_out = nullptr) {
  Section* found = LookupSection(handle, section, cfg_out);
  if (found == nullptr || key == nullptr) return nullptr;
  return FindKey(*found, key);
}

}  // namespace morvalt

#endif  // MORVALT_API_LOOKUP_H_
