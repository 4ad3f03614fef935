// Exports that read and write the memos of the file, a section and a key.

#include "api/guard.h"
#include "api/lookup.h"
#include "morvalt.h"
#include "persist/save.h"
#include "persist/tags.h"

namespace {

// Replaces `memo` and saves, unless the text cannot be stored in `element`.
void StoreMemo(morvalt::Config& cfg, std::string& memo,
               const morvalt::Element& element, const char* text) {
  text = morvalt::OrEmpty(text);
  if (!morvalt::FitsElement(element, text)) return;
  memo = text;
  // No result to report: a failed save leaves the change in memory for the
  // next one.
  (void)morvalt::SaveCfg(cfg);
}

}  // namespace

char const* cfgGetMemo(unsigned long handle) try {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  return cfg != nullptr ? cfg->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetMemo(unsigned long handle, char const* memo) try {
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) return;
  StoreMemo(*cfg, cfg->memo, morvalt::kFileMemo, memo);
} catch (...) {
  morvalt::OnExportException();
}

char const* cfgGetSectionMemo(unsigned long handle, char const* section) try {
  morvalt::Section* found = morvalt::LookupSection(handle, section);
  return found != nullptr ? found->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetSectionMemo(unsigned long handle, char const* section,
                       char const* memo) try {
  morvalt::Config* cfg = nullptr;
  morvalt::Section* found =
      morvalt::LookupSection(handle, section, &cfg);
  if (found == nullptr) return;
  StoreMemo(*cfg, found->memo, morvalt::kSectionMemo, memo);
} catch (...) {
  morvalt::OnExportException();
}

char const* cfgGetKeyMemo(unsigned long handle, char const* section,
                          char const* key) try {
  morvalt::Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? found->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetKeyMemo(unsigned long handle, char const* section, char const* key,
                   char const* memo) try {
  morvalt::Config* cfg = nullptr;
  morvalt::Key* found = morvalt::LookupKey(handle, section, key, &cfg);
  if (found == nullptr) return;
  StoreMemo(*cfg, found->memo, morvalt::kKeyMemo, memo);
} catch (...) {
  morvalt::OnExportException();
}
