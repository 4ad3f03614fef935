// The file an editor window shows: its records, read and changed through
// the library's locked edit one change at a time, with undo and redo of this
// window's own changes, the search, and word of another process's save.

#ifndef MORVALT_TOOLS_EDITOR_DOCUMENT_H_
#define MORVALT_TOOLS_EDITOR_DOCUMENT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

// What opening a file needs from the user next.
enum class OpenOutcome { kOpened, kNeedsPassword, kWrongPassword };

// A place in the records: a section by its index in file order, and a key
// of it by its index, or kNoKey for the section itself. The file's own
// memo is section kFileItem.
struct Place {
  static constexpr int kFileItem = -1;
  static constexpr int kNoKey = -1;
  int section = kFileItem;
  int key = kNoKey;
  bool operator==(const Place& o) const {
    return section == o.section && key == o.key;
  }
};

// Texts cross this interface in UTF-8; the records hold them in the file's
// code page. Every change method makes one locked edit and save of the file
// and throws ToolError with the reason when it fails; the records are then
// read again from the file, so that they show what it holds.
class Document {
 public:
  Document() = default;

  // Reads the file at `path` (UTF-8) with `password` (empty: none). A
  // missing file is made empty, and written by the first change, only with
  // `create`. Throws ToolError for a file that cannot be read or is no
  // configuration file, and leaves this document as it was then.
  OpenOutcome Open(const std::string& path, const std::string& password,
                   bool create);
  bool IsOpen() const { return cfg_ != nullptr; }

  const Config& cfg() const { return *cfg_; }
  const CodePage& page() const { return *page_; }
  const std::string& path() const { return path_; }
  bool on_disk() const;

  // The UTF-8 form of a text of the file (bytes the page cannot show are
  // shown as U+FFFD rather than failing the view).
  std::string Shown(const std::string& bytes) const;

  const Section* SectionAt(int index) const;
  const Key* KeyAt(int section, int key) const;

  void SetValue(const Place& place, const std::string& value);
  void SetMemo(const Place& place, const std::string& memo);
  void AddSection(const std::string& name);
  void AddKey(int section, const std::string& name, const std::string& value,
              bool integer);
  void Rename(const Place& place, const std::string& name);
  void Remove(const Place& place);
  void ChangePassword(const std::string& password);
  // Replaces all records with a JSON or INI text, as `morvalt import` does.
  void Import(const std::string& text, const std::string& input, bool ini);
  // The records as `morvalt export` writes them.
  std::string Export(bool ini) const;

  bool CanUndo() const { return undone_ < done_.size(); }
  bool CanRedo() const { return undone_ > 0; }
  std::string UndoLabel() const;
  void Undo();
  void Redo();

  // The next place after `from` (in file order, wrapping round) whose name,
  // value or memo holds `needle`, letters folded as names are; false when
  // there is none.
  bool FindNext(const std::string& needle, const Place& from,
                Place* found) const;

  // True when another process saved or removed the file since this
  // document last read or wrote it: its identity first, then a digest of
  // its bytes, as the library's refresh decides. Reads the file again when
  // so (the first failure of that read throws ToolError).
  bool RefreshIfChanged();

 private:
  using Change = std::function<void(Config&)>;
  struct Step {
    std::string label;
    Change redo, undo;
  };

  void Apply(const std::string& label, Change redo, Change undo);
  void RunEdit(const Change& change);
  void Reload();
  std::string FileText(const std::string& utf8, const std::string& what) const;

  std::unique_ptr<Config> cfg_;
  const CodePage* page_ = &CodePage::Default();
  std::string path_;
  std::string password_;  // UTF-8, as the user typed it
  // Steps done, oldest first; the last `undone_` of them are undone.
  std::vector<Step> done_;
  size_t undone_ = 0;
};

}  // namespace morvalt

#endif  // MORVALT_TOOLS_EDITOR_DOCUMENT_H_
