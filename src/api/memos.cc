// Exports that read and write the memos of the file, a section and a key.

#include <functional>
#include <string>

#include "api/guard.h"
#include "api/last_error.h"
#include "api/lookup.h"
#include "api/one_call_at_a_time.h"
#include "api/open_edits.h"
#include "api/save_beside_readers.h"
#include "morvalt.h"
#include "persist/tags.h"

namespace {

// Stores `text` in the memo that `find_memo` names once the records are up
// to date with the file, unless the text cannot be stored in `element` or
// the memo's record is gone.
void StoreMemo(morvalt::ExportLock& held, morvalt::Config& cfg,
               const morvalt::Element& element, const char* text,
               const std::function<std::string*()>& find_memo) {
  text = morvalt::OrEmpty(text);
  if (!morvalt::FitsElement(element, text)) return morvalt::NoteUnfit(&cfg);
  const morvalt::HostText memo(text);
  // No result to report: a failed save leaves the change in memory for the
  // next one.
  (void)morvalt::EditAndSaveBesideReaders(held, cfg, [&] {
    std::string* field = find_memo();
    if (field == nullptr) return false;
    field->assign(memo.view());
    return true;
  });
}

}  // namespace

char const* cfgGetMemo(unsigned long handle) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  return cfg != nullptr ? cfg->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetMemo(unsigned long handle, char const* memo) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) return morvalt::NoteMissing(cfg);
  StoreMemo(one_call_at_a_time, *cfg, morvalt::kFileMemo, memo,
            [cfg] { return &cfg->memo; });
} catch (...) {
  morvalt::OnExportException();
}

char const* cfgGetSectionMemo(unsigned long handle, char const* section) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  morvalt::Section* found = morvalt::LookupSection(handle, section);
  return found != nullptr ? found->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetSectionMemo(unsigned long handle, char const* section,
                       char const* memo) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = nullptr;
  if (morvalt::LookupSection(handle, section, &cfg) == nullptr) {
    return morvalt::NoteMissing(cfg);
  }
  const std::string section_name(section);
  StoreMemo(one_call_at_a_time, *cfg, morvalt::kSectionMemo, memo,
            [&]() -> std::string* {
              morvalt::Section* found =
                  morvalt::FindSection(*cfg, section_name);
              return found != nullptr ? &found->memo : nullptr;
            });
} catch (...) {
  morvalt::OnExportException();
}

char const* cfgGetKeyMemo(unsigned long handle, char const* section,
                          char const* key) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::WaitToRead(one_call_at_a_time, handle);
  morvalt::Key* found = morvalt::LookupKey(handle, section, key);
  return found != nullptr ? found->memo.c_str() : morvalt::kStaticEmptyText;
} catch (...) {
  return morvalt::OnExportException(morvalt::kStaticEmptyText);
}

void cfgSetKeyMemo(unsigned long handle, char const* section, char const* key,
                   char const* memo) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = nullptr;
  if (morvalt::LookupKey(handle, section, key, &cfg) == nullptr) {
    return morvalt::NoteMissing(cfg);
  }
  const std::string section_name(section);
  const std::string key_name(key);
  StoreMemo(
      one_call_at_a_time, *cfg, morvalt::kKeyMemo, memo, [&]() -> std::string* {
        morvalt::Section* owner = morvalt::FindSection(*cfg, section_name);
        morvalt::Key* found =
            owner != nullptr ? morvalt::FindKey(*owner, key_name) : nullptr;
        return found != nullptr ? &found->memo : nullptr;
      });
} catch (...) {
  morvalt::OnExportException();
}
