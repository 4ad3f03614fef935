// The editor's document: reading a file as an open does (persist/open.h),
// and each change as one locked edit of the tool (files/cfg_file.h), with
// the change's inverse kept for undo.

#include "editor/document.h"

#include <utility>

#include "files/cfg_file.h"
#include "forms/exchange_forms.h"
#include "persist/file_check.h"
#include "persist/open.h"
#include "persist/save.h"
#include "persist/tags.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/nocase.h"
#include "store/integer_text.h"
#include "store/record_merge.h"
#include "system/tool_error.h"
#include "system/windows_text.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// The records a change names, found again after the edit's refresh: by
// name, the first of namesakes, as the library's lookups find them.
Section& SectionOrThrow(Config& cfg, const std::string& name) {
  Section* section = FindSection(cfg, name);
  if (section == nullptr) {
    throw ToolError(ErrorKind::kNotFound,
                    "the section is no longer in the file");
  }
  return *section;
}

// A missing section is reported before the key is looked for, so the message names the record that
// is really gone.
Key& KeyOrThrow(Config& cfg, const std::string& section,
                const std::string& name) {
  Key* key = FindKey(SectionOrThrow(cfg, section), name);
  if (key == nullptr) {
    throw ToolError(ErrorKind::kNotFound, "the key is no longer in the file");
  }
  return *key;
}

// A whole section as it was, to put back after its removal is undone.
struct SectionCopy {
  std::string name, memo;
  std::vector<Key> keys;
};

// Copies by value, so the result outlives the section and any reload of the records.
SectionCopy CopyOf(const Section& section) {
  SectionCopy copy{section.name, section.memo, {}};
  for (const Key& key : section.keys) copy.keys.push_back(key);
  return copy;
}

// Adds the section first and then its keys in their copied order, each with its attribute and
// memo.
void PutBack(Config& cfg, const SectionCopy& copy) {
  Section* section = AddSection(cfg, copy.name, copy.memo);
  for (const Key& key : copy.keys) {
    AddKey(cfg, *section, key.name, key.value, key.attribute, key.memo);
  }
}

// The whole records of `cfg` moved into a new configuration, for an import
// that may be undone.
std::unique_ptr<Config> CopyRecords(const Config& cfg) {
  // The copy takes path, password and version along with the records, but not the file's identity
  // or digest, which this function does not set.
  auto copy = NewCfg(cfg.path, cfg.password, cfg.version);
  copy->memo = cfg.memo;
  for (const Section& section : cfg.sections) PutBack(*copy, CopyOf(section));
  return copy;
}

// Compares byte by byte after folding case, in the file's encoding. An empty needle matches
// nothing, and the early return also covers a needle longer than the text.
bool HoldsFolded(const std::string& text, const std::string& needle) {
  if (needle.empty() || text.size() < needle.size()) return false;
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() &&
           FoldCase(static_cast<unsigned char>(text[at + i])) ==
               FoldCase(static_cast<unsigned char>(needle[i]))) {
      ++i;
    }
    if (i == needle.size()) return true;
  }
  return false;
}

}  // namespace

// Builds the configuration in a local and touches the members only at the end, so an exception or
// a request for a password leaves the document that was open as it was. The outcomes other than
// kOpened are meant for the caller to ask for a password and call again.
OpenOutcome Document::Open(const std::string& path, const std::string& password,
                           bool create) {
  const CodePage& page = CodePage::Default();
  const std::string native = NativeFileNameToOpenOrMake(path);
  std::unique_ptr<Config> cfg;
  if (!PathExists(native)) {
    if (!create) {
      throw ToolError(ErrorKind::kCannotRead, path, "No such file");
    }
    // The user agreed to a new file: it is written at once, empty, so that
    // a folder it cannot be made in says so now.
    cfg = NewCfg(native, "", FormatVersion::kVersion20);
    EditCfgOrThrow(*cfg, EditOptions{}, [] {});
  } else {
    // The identity first: a file replaced while it is read then shows as
    // changed, and is read again.
    FileIdentity identity;
    (void)IdentityOf(native, &identity);
    std::string file = ReadFileOrThrow(path);
    FileCheck parts;
    // Asks for a password only if the first stage passes and none was given. A file whose parts
    // are damaged goes on to ReadCfgImage, whose status then tells the user why.
    if (CheckFileParts(file, &parts) && parts.facts.has_password &&
        password.empty()) {
      return OpenOutcome::kNeedsPassword;
    }
    // The digest is taken before ReadCfgImage gets a pointer to the buffer, so it stands for the
    // bytes as they were read. RefreshIfChanged compares against it later.
    const uint64_t digest = FileDigest(file);
    Status status = ReadCfgImage(
        &file, path, ToFileText(page, password, "the password"), &cfg);
    if (status.code() == Status::Code::kWrongPassword) {
      return OpenOutcome::kWrongPassword;
    }
    if (!status.ok()) ThrowStatus(status, path);
    cfg->path = native;
    cfg->file_identity = identity;
    cfg->file_digest = digest;
  }
  // Opening the same path again, as Reload does, keeps the undo history: its steps find their
  // records by name and so work on the new configuration too. Another path starts with an empty
  // history.
  if (cfg_ == nullptr || path != path_) {
    done_.clear();
    // Counts the steps at the end of done_ that have been undone and can be redone.
    undone_ = 0;
  }
  cfg_ = std::move(cfg);
  page_ = &page;
  path_ = path;
  password_ = password;
  return OpenOutcome::kOpened;
}

bool Document::on_disk() const { return cfg_ && PathExists(cfg_->path); }

std::string Document::Shown(const std::string& bytes) const {
  std::string utf8, why;
  if (page_->ToUtf8(bytes, &utf8, &why)) return utf8;
  return std::string(bytes.size(), '?');
}

// Counts index down to 0 along the list, so index 2 gives the third section; a negative or too
// large index gives null. The pointer is good only until the records change or are read again.
const Section* Document::SectionAt(int index) const {
  if (!cfg_ || index < 0) return nullptr;
  for (const Section& section : cfg_->sections) {
    if (index-- == 0) return &section;
  }
  return nullptr;
}

// Follows the same counting as SectionAt and also gives null when the section does not exist, so
// callers need to test only the key.
const Key* Document::KeyAt(int section, int key) const {
  const Section* s = SectionAt(section);
  if (s == nullptr || key < 0) return nullptr;
  for (const Key& k : s->keys) {
    if (key-- == 0) return &k;
  }
  return nullptr;
}

std::string Document::FileText(const std::string& utf8,
                               const std::string& what) const {
  return ToFileText(*page_, utf8, what);
}

// The one way to change the file: Apply, Undo and Redo all come through here. An error leaves as
// an exception after the records have been read again.
void Document::RunEdit(const Change& change) {
  try {
    EditCfgOrThrow(*cfg_, EditOptions{}, [&] { change(*cfg_); });
  } catch (const ToolError&) {
    // A failed save keeps the change in the records; the view shows the
    // file, so it is read again.
    try {
      // A second failure while reading again is swallowed, so that the caller hears of the first
      // one, which explains what went wrong.
      Reload();
    } catch (const ToolError&) {
    }
    // The inner handler is finished by now, so this rethrows the error of the edit and not that of
    // the reload.
    throw;
  }
}

void Document::Apply(const std::string& label, Change redo, Change undo) {
  // The edit runs before the history is touched; if it throws, no step is added and the undone
  // steps can still be redone.
  RunEdit(redo);
  // A new change drops the steps that were undone: with 5 steps and 2 of them undone, 3 remain and
  // the new one becomes the fourth.
  done_.resize(done_.size() - undone_);
  undone_ = 0;
  done_.push_back(Step{label, std::move(redo), std::move(undo)});
}

void Document::Reload() {
  if (cfg_ == nullptr) return;
  // Creating is allowed only when the file is gone, in which case Open writes a new empty one. Any
  // outcome but kOpened means that the password kept here no longer fits.
  if (Open(path_, password_, !on_disk()) != OpenOutcome::kOpened) {
    throw ToolError(ErrorKind::kPassword, path_,
                    "the file's password was changed by another program");
  }
}

void Document::SetValue(const Place& place, const std::string& value) {
  const Section* section = SectionAt(place.section);
  const Key* key = KeyAt(place.section, place.key);
  if (key == nullptr) return;
  std::string text = FileText(value, "the value");
  RequireFits(kKeyValue, text, "the value");
  // A key marked as an integer keeps that promise: only text in canonical integer form is taken.
  // The check comes before Apply, so a refusal changes nothing.
  if (key->attribute != 0 && !IsCanonicalInteger(text)) {
    throw ToolError(ErrorKind::kRefused, "the key " + Quoted(Shown(key->name)) +
                                             " holds an integer, and " +
                                             Quoted(value) +
                                             " is not a 32-bit integer");
  }
  // The names and the old value are copied because the steps outlive these pointers; each run
  // finds the key again by name in the records of that moment.
  const std::string s = section->name, k = key->name, old = key->value;
  Apply(
      "Edit value", [=](Config& cfg) { KeyOrThrow(cfg, s, k).value = text; },
      [=](Config& cfg) { KeyOrThrow(cfg, s, k).value = old; });
}

void Document::SetMemo(const Place& place, const std::string& memo) {
  std::string text = FileText(memo, "the memo");
  std::string old;
  // A function rather than a reference, since the memo has to be found anew at each undo and redo.
  // The branches differ only in the limit, the old text and this way to the field.
  std::function<std::string&(Config&)> field;
  if (place.section == Place::kFileItem) {
    RequireFits(kFileMemo, text, "the memo");
    old = cfg_->memo;
    // The return type must be spelled out; without it the lambda would return a copy, and the
    // assignment would not reach the record.
    field = [](Config& cfg) -> std::string& { return cfg.memo; };
  } else if (place.key == Place::kNoKey) {
    const Section* section = SectionAt(place.section);
    if (section == nullptr) return;
    RequireFits(kSectionMemo, text, "the memo");
    old = section->memo;
    const std::string s = section->name;
    field = [s](Config& cfg) -> std::string& {
      return SectionOrThrow(cfg, s).memo;
    };
  } else {
    const Key* key = KeyAt(place.section, place.key);
    if (key == nullptr) return;
    RequireFits(kKeyMemo, text, "the memo");
    old = key->memo;
    const std::string s = SectionAt(place.section)->name, k = key->name;
    field = [s, k](Config& cfg) -> std::string& {
      return KeyOrThrow(cfg, s, k).memo;
    };
  }
  // An unchanged memo causes neither a save nor a step in the history.
  if (old == text) return;
  Apply(
      "Edit memo", [=](Config& cfg) { field(cfg) = text; },
      [=](Config& cfg) { field(cfg) = old; });
}

void Document::AddSection(const std::string& name) {
  std::string text = FileText(name, "the section name");
  RequireFits(kSectionName, text, "the section name");
  // Checked against the records in memory, so that the user gets a message instead of a step that
  // does nothing.
  if (FindSection(*cfg_, text) != nullptr) {
    throw ToolError(ErrorKind::kRefused,
                    "there is a section " + Quoted(name) + " already");
  }
  Apply(
      "New section",
      [=](Config& cfg) {
        // The section may have appeared in the file since the check above, and then it is kept.
        // The morvalt:: prefix is needed because the member function of the same name hides the
        // free one.
        if (FindSection(cfg, text) == nullptr) morvalt::AddSection(cfg, text);
      },
      [=](Config& cfg) { RemoveSection(cfg, &SectionOrThrow(cfg, text)); });
}

void Document::AddKey(int section_index, const std::string& name,
                      const std::string& value, bool integer) {
  const Section* section = SectionAt(section_index);
  if (section == nullptr) return;
  std::string key = FileText(name, "the key name");
  std::string text = FileText(value, "the value");
  RequireFits(kKeyName, key, "the key name");
  RequireFits(kKeyValue, text, "the value");
  if (integer && !IsCanonicalInteger(text)) {
    throw ToolError(ErrorKind::kRefused,
                    Quoted(value) + " is not a 32-bit integer");
  }
  // FindKey takes a section that is not const; the cast serves this lookup alone, and nothing is
  // changed through it.
  if (FindKey(*const_cast<Section*>(section), key) != nullptr) {
    throw ToolError(ErrorKind::kRefused,
                    "there is a key " + Quoted(name) + " already");
  }
  const std::string s = section->name;
  // The attribute is 1 for an integer and 0 for text, the same marks that the set command writes.
  const int32_t attribute = integer ? 1 : 0;
  Apply(
      "New key",
      [=](Config& cfg) {
        morvalt::AddKey(cfg, SectionOrThrow(cfg, s), key, text, attribute);
      },
      [=](Config& cfg) {
        Section& owner = SectionOrThrow(cfg, s);
        RemoveKey(cfg, owner, &KeyOrThrow(cfg, s, key));
      });
}

void Document::Rename(const Place& place, const std::string& name) {
  const Section* section = SectionAt(place.section);
  if (section == nullptr) return;
  const std::string s = section->name;
  if (place.key == Place::kNoKey) {
    std::string text = FileText(name, "the section name");
    RequireFits(kSectionName, text, "the section name");
    // The comparison is exact, so a change of letter case alone, such as "Main" to "main", still
    // counts as a rename.
    if (text == s) return;
    // After the rename the section answers to the new name, so undo looks for text and gives it
    // back s; the key branch below works the same way.
    Apply(
        "Rename section",
        [=](Config& cfg) { RenameSection(cfg, SectionOrThrow(cfg, s), text); },
        [=](Config& cfg) { RenameSection(cfg, SectionOrThrow(cfg, text), s); });
    return;
  }
  const Key* key = KeyAt(place.section, place.key);
  if (key == nullptr) return;
  std::string text = FileText(name, "the key name");
  RequireFits(kKeyName, text, "the key name");
  const std::string k = key->name;
  if (text == k) return;
  Apply(
      "Rename key",
      [=](Config& cfg) {
        RenameKey(SectionOrThrow(cfg, s), KeyOrThrow(cfg, s, k), text);
      },
      [=](Config& cfg) {
        RenameKey(SectionOrThrow(cfg, s), KeyOrThrow(cfg, s, text), k);
      });
}

void Document::Remove(const Place& place) {
  const Section* section = SectionAt(place.section);
  if (section == nullptr) return;
  const std::string s = section->name;
  if (place.key == Place::kNoKey) {
    // The copy is taken before the removal and lives in the undo step, because the section's keys
    // and memos are gone from the records afterwards.
    const SectionCopy copy = CopyOf(*section);
    Apply(
        "Delete section",
        [=](Config& cfg) { RemoveSection(cfg, &SectionOrThrow(cfg, s)); },
        [=](Config& cfg) { PutBack(cfg, copy); });
    return;
  }
  const Key* key = KeyAt(place.section, place.key);
  if (key == nullptr) return;
  // Redo uses only the name of this copy to find the key; undo uses all of it to add the key again
  // with its value, attribute and memo.
  const Key copy = *key;
  Apply(
      "Delete key",
      [=](Config& cfg) {
        RemoveKey(cfg, SectionOrThrow(cfg, s), &KeyOrThrow(cfg, s, copy.name));
      },
      [=](Config& cfg) {
        morvalt::AddKey(cfg, SectionOrThrow(cfg, s), copy.name, copy.value,
                        copy.attribute, copy.memo);
      });
}

void Document::ChangePassword(const std::string& password) {
  std::string text = FileText(password, "the password");
  const std::string old = cfg_->password;
  // The password is kept in two forms: the configuration holds it in the file's encoding, and
  // password_ holds the UTF-8 text that Open expects.
  const std::string old_utf8 = password_;
  // These two lambdas serve the first run. While it runs password_ is still the old one, so a
  // reload after a failed save opens the file with the password it still has.
  Apply(
      "Change password", [=](Config& cfg) { cfg.password = text; },
      [=](Config& cfg) { cfg.password = old; });
  // Undo and redo of it change the password again; the document keeps
  // the one the file has now for reading it again.
  password_ = password;
  // The steps kept in the history capture this, so the document must stay at the same address for
  // as long as they exist.
  done_.back().undo = [this, old, old_utf8](Config& cfg) {
    cfg.password = old;
    password_ = old_utf8;
  };
  done_.back().redo = [this, text, password](Config& cfg) {
    cfg.password = text;
    password_ = password;
  };
}

void Document::Import(const std::string& text, const std::string& input,
                      bool ini) {
  // The text is parsed into a separate configuration, so input that makes the parser throw leaves
  // the open document and its history alone.
  auto imported = NewCfg(cfg_->path, "", FormatVersion::kVersion20);
  if (ini) {
    ImportIni(text, input, *page_, imported.get());
  } else {
    ImportJson(text, input, *page_, imported.get());
  }
  // Shared pointers let the lambdas below be copied, which std::function requires, without copying
  // all the records each time.
  std::shared_ptr<const Config> after(std::move(imported));
  std::shared_ptr<const Config> before(CopyRecords(*cfg_));
  auto replace = [](const std::shared_ptr<const Config>& with) {
    return [with](Config& cfg) {
      // MergeRecords is handed records it may take apart, so each run gives it a fresh copy and
      // the snapshot stays whole for the next undo or redo.
      MergeRecords(cfg, std::move(*CopyRecords(*with)));
    };
  };
  Apply("Import", replace(after), replace(before));
}

// Writes out the records in memory without reading the file again, and needs an open document.
std::string Document::Export(bool ini) const {
  return ini ? ExportIni(*cfg_, *page_) : ExportJson(*cfg_, *page_);
}

std::string Document::UndoLabel() const {
  // The last step still in force: with 5 steps and 2 undone this is index 2, the third.
  return CanUndo() ? done_[done_.size() - undone_ - 1].label : std::string();
}

void Document::Undo() {
  if (!CanUndo()) return;
  RunEdit(done_[done_.size() - undone_ - 1].undo);
  // Counted only once the edit has succeeded; after an exception the same step is still the next
  // to undo.
  ++undone_;
}

void Document::Redo() {
  if (!CanRedo()) return;
  // The first of the undone steps: with 5 steps and 2 undone this is index 3, the one after the
  // step that Undo would take.
  RunEdit(done_[done_.size() - undone_].redo);
  --undone_;
}

// Searches the names, values and memos from the place after from, going round the end of the file.
// When nothing matches it returns false and leaves *found alone.
bool Document::FindNext(const std::string& needle, const Place& from,
                        Place* found) const {
  std::string text, why;
  // The records hold text in the file's encoding, so the needle is converted to it first; one that
  // the code page cannot express cannot occur in them.
  if (!cfg_ || needle.empty() || !page_->FromUtf8(needle, &text, &why)) {
    return false;
  }
  // Every place in file order: the file, then each section and its keys.
  std::vector<Place> places{Place{}};
  int s = 0;
  for (const Section& section : cfg_->sections) {
    places.push_back(Place{s, Place::kNoKey});
    for (int k = 0; k < static_cast<int>(section.keys.size()); ++k) {
      places.push_back(Place{s, k});
    }
    ++s;
  }
  auto holds = [&](const Place& place) {
    if (place.section == Place::kFileItem) return HoldsFolded(cfg_->memo, text);
    const Section* section = SectionAt(place.section);
    if (place.key == Place::kNoKey) {
      return HoldsFolded(section->name, text) ||
             HoldsFolded(section->memo, text);
    }
    const Key* key = KeyAt(place.section, place.key);
    return HoldsFolded(key->name, text) || HoldsFolded(key->value, text) ||
           HoldsFolded(key->memo, text);
  };
  // If from is not in the list, say because its key has been removed, start stays 0 and the search
  // begins just after the file item.
  size_t start = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i] == from) start = i;
  }
  // Counting from 1 up to the full size tests from itself last. With 4 places and start 2 the
  // order is 3, 0, 1, 2, so a sole match is found again.
  for (size_t n = 1; n <= places.size(); ++n) {
    const Place& place = places[(start + n) % places.size()];
    if (holds(place)) {
      *found = place;
      return true;
    }
  }
  return false;
}

// Returns true when the view has to be drawn again. The identity is compared first, and the file
// is read only if that differs.
bool Document::RefreshIfChanged() {
  if (cfg_ == nullptr) return false;
  FileIdentity now;
  (void)IdentityOf(cfg_->path, &now);
  if (now == cfg_->file_identity) return false;
  if (!now.exists) {
    // Removed: the records stay, and the next change writes the file anew.
    cfg_->file_identity = now;
    return true;
  }
  std::string file = ReadFileOrThrow(path_);
  // With the same contents the records stay in place, and storing the new identity lets the next
  // call return at the first test.
  if (FileDigest(file) == cfg_->file_digest) {
    cfg_->file_identity = now;  // touched, not rewritten
    return false;
  }
  // Errors from reading again, a changed password among them, pass on to the caller.
  Reload();
  return true;
}

}  // namespace morvalt
