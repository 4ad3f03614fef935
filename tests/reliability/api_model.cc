// The model of the exports: plain vectors, first-match lookups, a merge by
// counting namesakes, and results taken from the contracts in morvalt.h.

#include "reliability/api_model.h"

#include <climits>
#include <cstring>

#include "support/zlib_compress.h"

namespace morvalt_test {
namespace {

// Lower-cases one byte for the name comparison: ASCII capitals, the Latin-1 capitals from 0xC0 to
// 0xDE, and four capitals below 0xA0 that follow windows-1252. For example 0xC9 becomes 0xE9 and
// 0x9F becomes 0xFF. A byte with no rule here comes back as it is.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case. Folding it
  // would make it match 0xF7, the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
    return static_cast<unsigned char>(c + 0x20);
  }
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
  }
  return c;
}

bool Contains(const char* text, const char* tag) {
  return std::strstr(text, tag) != nullptr;
}

// A null pointer reads as empty text, so a null password equals an empty one and a null memo
// clears the memo.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A value the text setter marks as an integer: exactly the "%d" form.
bool Canonical(const std::string& text) {
  // The longest "%d" form, "-2147483648", has 11 characters.
  if (text.empty() || text.size() > 11) return false;
  // The round trip rejects every other spelling: "007" parses to 7 and prints as "7", "+5" prints
  // as "5", and "2147483648" is clamped and prints as "2147483647".
  return std::to_string(ModelParseInteger(text)) == text;
}

std::string Escape(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped as well, so a text that really holds the characters \x0a cannot
    // look like an escaped line feed.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// How many records before list[at] have a name that matches its name.
template <typename Record>
size_t NamesakesBefore(const std::vector<Record>& list, size_t at) {
  size_t count = 0;
  for (size_t i = 0; i < at; ++i) {
    if (ModelNamesMatch(list[i].name, list[at].name)) ++count;
  }
  return count;
}

// The record of `list` with a name matching theirs[at]'s and as many such
// records before it as theirs[at] has; null when `list` has fewer.
template <typename Record>
const Record* Counterpart(const std::vector<Record>& list,
                          const std::vector<Record>& theirs, size_t at) {
  size_t before = NamesakesBefore(theirs, at);
  for (const Record& record : list) {
    if (!ModelNamesMatch(record.name, theirs[at].name)) continue;
    if (before-- == 0) return &record;
  }
  return nullptr;
}

// The counterparts of theirs' records in `list` (null for none), less those
// outside the longest run that stands in the same order in both lists: a
// record that moved comes back as a new one, as the library's merge does.
// The run is the one patience sorting finds first, which is the library's.
template <typename Record>
std::vector<const Record*> CounterpartsInOrder(
    const std::vector<Record>& list, const std::vector<Record>& theirs) {
  constexpr size_t kNone = ~size_t{0};
  std::vector<size_t> places(theirs.size(), kNone);
  for (size_t at = 0; at < theirs.size(); ++at) {
    const Record* found = Counterpart(list, theirs, at);
    if (found != nullptr) places[at] = static_cast<size_t>(found - list.data());
  }
  std::vector<size_t> ends;  // ends[k]: the last of the lowest run of k + 1
  std::vector<size_t> before(places.size(), kNone);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i] == kNone) continue;
    size_t k = 0;
    while (k < ends.size() && places[ends[k]] < places[i]) ++k;
    if (k > 0) before[i] = ends[k - 1];
    if (k == ends.size()) {
      ends.push_back(i);
    } else {
      ends[k] = i;
    }
  }
  std::vector<const Record*> kept(theirs.size(), nullptr);
  for (size_t i = ends.empty() ? kNone : ends.back(); i != kNone;
       i = before[i]) {
    kept[i] = &list[places[i]];
  }
  return kept;
}
}  // namespace

// Writes the records as text, one line for each section and key, since line breaks inside them are
// escaped. The ids are left out, so equal contents give equal text whatever their positions.
std::string Describe(const ModelRecords& records) {
  std::string out = "password [" + Escape(records.password) + "]\n";
  out += "memo [" + Escape(records.memo) + "]\n";
  for (const ModelSection& section : records.sections) {
    out += "section [" + Escape(section.name) + "] memo [" +
           Escape(section.memo) + "]\n";
    for (const ModelKey& key : section.keys) {
      out += "  key [" + Escape(key.name) + "] = [" + Escape(key.value) +
             "] att " + std::to_string(key.attribute) + " memo [" +
             Escape(key.memo) + "]\n";
    }
  }
  return out;
}

// Names match when they have the same length and their bytes fold alike. Callers that hold a
// `const char*` must rule out null first, because the conversion to std::string needs a real text.
bool ModelNamesMatch(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) !=
        Fold(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Skips white space, takes one optional sign, then reads digits up to the first other character.
// Text without digits gives 0, and values outside 32 bits are clamped to the nearest limit.
int32_t ModelParseInteger(const std::string& text) {
  size_t i = 0;
  // strchr also finds the terminator of its list, so without the second test a NUL byte in the
  // text would pass for white space.
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr &&
         text[i] != '\0') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i++] == '-';
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap keeps a long run of digits from overflowing, yet stays outside the 32-bit range with
    // either sign. "-99999999999" is held at 4294967296, negated, and then clamped to INT32_MIN.
    if (value > 1LL << 32) value = 1LL << 32;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool ModelPasswordStorable(const std::string& password) {
  if (password.size() > 255) return false;
  if (password.empty()) return true;
  // The length limit alone is not enough: compression can make a text without repetition longer,
  // so a password of 255 bytes may still be refused here.
  return ZlibCompress(password).size() <= 256;
}

// An id is an index into cfgs_. A closed entry stays in place with no references, so its old id is
// refused here and the other ids keep their meaning.
ApiModel::Cfg* ApiModel::LiveCfg(CfgId cfg) {
  if (cfg < 0 || cfg >= static_cast<CfgId>(cfgs_.size())) return nullptr;
  return cfgs_[cfg].refs > 0 ? &cfgs_[cfg] : nullptr;
}

const ApiModel::Cfg* ApiModel::LiveCfg(CfgId cfg) const {
  return const_cast<ApiModel*>(this)->LiveCfg(cfg);
}

bool ApiModel::Live(CfgId cfg) const { return LiveCfg(cfg) != nullptr; }

int ApiModel::LiveCount() const {
  int count = 0;
  for (const Cfg& cfg : cfgs_) count += cfg.refs > 0 ? 1 : 0;
  return count;
}

std::optional<ModelRecords> ApiModel::Disk(int file) const {
  auto found = disk_.find(file);
  if (found == disk_.end()) return std::nullopt;
  return found->second.records;
}

// Acts as a write from outside: no open cfg learns the new write number, so the next refresh of
// each one on this file notices the change.
void ApiModel::SetDisk(int file, const ModelRecords& records) {
  Write(file, records);
}

void ApiModel::Write(int file, const ModelRecords& records) {
  disk_[file] = DiskFile{records, ++last_write_};
  written_[last_write_] = Describe(records);
}

// Returns the first match. The pointer does not outlive a merge, which replaces the whole section
// list, so edits must look the section up after the refresh.
ModelSection* ApiModel::FindSection(CfgId cfg, const char* section) {
  Cfg* open = LiveCfg(cfg);
  if (open == nullptr || section == nullptr) return nullptr;
  for (ModelSection& s : open->records.sections) {
    if (ModelNamesMatch(s.name, section)) return &s;
  }
  return nullptr;
}

const ModelSection* ApiModel::FindSection(CfgId cfg,
                                          const char* section) const {
  return const_cast<ApiModel*>(this)->FindSection(cfg, section);
}

// Searches only the first section that matches; keys in a later namesake section are not reached
// by name.
ModelKey* ApiModel::FindKey(CfgId cfg, const char* section, const char* key) {
  ModelSection* s = FindSection(cfg, section);
  if (s == nullptr || key == nullptr) return nullptr;
  for (ModelKey& k : s->keys) {
    if (ModelNamesMatch(k.name, key)) return &k;
  }
  return nullptr;
}

// The records become the file's, except the password; a record that has a
// counterpart in the same order keeps its id (the library's position), the
// others get new ones, and the records the file no longer has are gone with
// their ids.
void ApiModel::Merge(ModelRecords& mine, const ModelRecords& disk) {
  std::vector<ModelSection> sections = disk.sections;
  const std::vector<const ModelSection*> old_sections =
      CounterpartsInOrder(mine.sections, disk.sections);
  for (size_t s = 0; s < sections.size(); ++s) {
    const ModelSection* old = old_sections[s];
    sections[s].id = old != nullptr ? old->id : NewId();
    const std::vector<ModelKey>& keys = disk.sections[s].keys;
    const std::vector<const ModelKey*> old_keys =
        old != nullptr ? CounterpartsInOrder(old->keys, keys)
                       : std::vector<const ModelKey*>(keys.size(), nullptr);
    for (size_t k = 0; k < keys.size(); ++k) {
      sections[s].keys[k].id =
          old_keys[k] != nullptr ? old_keys[k]->id : NewId();
    }
  }
  mine.memo = disk.memo;
  mine.sections = std::move(sections);
}

bool ApiModel::Refresh(Cfg& open) {
  auto found = disk_.find(open.file);
  // A file that is gone is written again from the records.
  if (found == disk_.end()) return true;
  const DiskFile& disk = found->second;
  if (disk.write == open.known_write) return true;
  // Another spelling wrote the very bytes this configuration last knew (the
  // same records under the same password): nothing to take, and changes
  // this one could not save yet stay, as the library's digest decides.
  auto known = written_.find(open.known_write);
  if (known != written_.end() && known->second == Describe(disk.records)) {
    open.known_write = disk.write;
    return true;
  }
  if (disk.records.password != open.file_password) return false;
  Merge(open.records, disk.records);
  open.known_write = disk.write;
  return true;
}

// Runs refresh, edit and save in that order; `cfg` must be live, as it is not checked here. An
// edit that was not saved stays in memory, but a later refresh that succeeds in merging replaces
// it with the file's records, the password excepted.
bool ApiModel::Change(CfgId cfg, const std::function<bool()>& edit) {
  Cfg& open = cfgs_[cfg];
  const bool ready = Refresh(open);
  // The change is made in memory even when the file cannot take it.
  if (!edit() || !ready) return false;
  Save(open);
  return true;
}

void ApiModel::Save(Cfg& open) {
  // Counts saves made by changes only; creating a file in Open and SetDisk go straight to Write.
  ++saves_;
  Write(open.file, open.records);
  // Taking over the number of its own write keeps the next refresh from merging this cfg's own
  // records back in.
  open.known_write = last_write_;
  open.file_password = open.records.password;
}

// Looks for a live cfg with the same spelling first, then for the file, and creates the file if
// there is none. Sharing goes by the exact spelling: two spellings of one file give two cfgs that
// meet only through disk_.
ApiModel::OpenResult ApiModel::Open(const std::string& spelling, int file,
                                    const char* password) {
  const std::string pw = Text(password);
  for (CfgId id = 0; id < static_cast<CfgId>(cfgs_.size()); ++id) {
    Cfg& open = cfgs_[id];
    if (open.refs == 0 || open.spelling != spelling) continue;
    // The password asked for is the one in memory, so after SetPassword the new one is needed here
    // even if the file still has the old one.
    if (open.records.password != pw) {
      return {OpenOutcome::kWrongPassword, kNone};
    }
    ++open.refs;
    (void)Refresh(open);  // a file it cannot read waits for the next change
    return {OpenOutcome::kShared, id};
  }
  Cfg fresh;
  fresh.spelling = spelling;
  fresh.file = file;
  fresh.refs = 1;
  fresh.file_password = pw;
  OpenOutcome outcome;
  std::optional<ModelRecords> on_disk =
      file == kNone ? std::nullopt : Disk(file);
  if (!on_disk) {
    if (file == kNone || !ModelPasswordStorable(pw)) {
      return {OpenOutcome::kCannotOpen, kNone};
    }
    fresh.records.password = pw;
    // A new file exists on disk at once, before any value is set.
    Write(file, fresh.records);
    outcome = OpenOutcome::kCreated;
  } else {
    if (on_disk->password != pw) return {OpenOutcome::kWrongPassword, kNone};
    // New records, so new positions: the old ones died with their closing.
    fresh.records = *on_disk;
    for (ModelSection& s : fresh.records.sections) {
      s.id = NewId();
      for (ModelKey& k : s.keys) k.id = NewId();
    }
    outcome = OpenOutcome::kRead;
  }
  // Both branches leave an entry for the file, so this lookup does not add one.
  fresh.known_write = disk_[file].write;
  cfgs_.push_back(fresh);
  return {outcome, static_cast<CfgId>(cfgs_.size() - 1)};
}

void ApiModel::Close(CfgId cfg) {
  if (Cfg* open = LiveCfg(cfg)) {
    // Closing writes nothing. Only the last reference drops the records.
    if (--open->refs == 0) open->records = ModelRecords();
  }
}

// Closes each cfg however many references it has, again without writing.
void ApiModel::CloseAll() {
  for (Cfg& cfg : cfgs_) {
    cfg.refs = 0;
    cfg.records = ModelRecords();
  }
}

// Like the other getters, answers from memory without a refresh: a write from outside shows only
// after the next change or shared Open.
std::optional<std::string> ApiModel::GetValue(CfgId cfg, const char* section,
                                              const char* key) const {
  const ModelKey* k = const_cast<ApiModel*>(this)->FindKey(cfg, section, key);
  if (k == nullptr) return std::nullopt;
  return k->value;
}

bool ApiModel::SetValue(CfgId cfg, const char* section, const char* key,
                        const char* value, int integer_flag) {
  Cfg* open = LiveCfg(cfg);
  if (open == nullptr || section == nullptr || key == nullptr) return false;
  const std::string v = Text(value);
  // Each text is refused only for the closing tag of its own field, so a value may hold
  // "</key:nam>". The refusal comes before Change, leaving memory and file untouched.
  if (Contains(section, "</sec:nam>") || Contains(key, "</key:nam>") ||
      Contains(v.c_str(), "</key:val>")) {
    return false;
  }
  return Change(cfg, [&] {
    ModelSection* s = FindSection(cfg, section);
    if (s == nullptr) {
      open->records.sections.push_back(ModelSection());
      s = &open->records.sections.back();
      s->id = NewId();
    }
    ModelKey* k = nullptr;
    for (ModelKey& candidate : s->keys) {
      if (ModelNamesMatch(candidate.name, key)) {
        k = &candidate;
        break;
      }
    }
    if (k == nullptr) {
      s->keys.push_back(ModelKey());
      k = &s->keys.back();
      k->id = NewId();
    }
    // The caller's spelling replaces the stored one even on a match: setting "PORT" over "port"
    // renames the key but keeps its id.
    s->name = section;
    k->name = key;
    k->value = v;
    // With the flag set, "42" gives 1 and "042" gives 0. The attribute is worked out anew on each
    // call, so an integer key can lose its mark.
    k->attribute = integer_flag != 0 && Canonical(v) ? 1 : 0;
    return true;
  });
}

bool ApiModel::SetLongValue(CfgId cfg, const char* section, const char* key,
                            long value) {
  // Matters where long has 64 bits. A value in range prints in the form Canonical accepts, so its
  // key is marked as an integer.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  return SetValue(cfg, section, key, std::to_string(value).c_str(), 1);
}

std::optional<std::string> ApiModel::GetMemo(CfgId cfg) const {
  const Cfg* open = LiveCfg(cfg);
  if (open == nullptr) return std::nullopt;
  return open->records.memo;
}

std::optional<std::string> ApiModel::GetSectionMemo(CfgId cfg,
                                                    const char* section) const {
  const ModelSection* s = FindSection(cfg, section);
  if (s == nullptr) return std::nullopt;
  return s->memo;
}

std::optional<std::string> ApiModel::GetKeyMemo(CfgId cfg, const char* section,
                                                const char* key) const {
  const ModelKey* k = const_cast<ApiModel*>(this)->FindKey(cfg, section, key);
  if (k == nullptr) return std::nullopt;
  return k->memo;
}

void ApiModel::SetMemo(CfgId cfg, const char* memo) {
  Cfg* open = LiveCfg(cfg);
  if (open == nullptr) return;
  const std::string m = Text(memo);
  if (Contains(m.c_str(), "</cfg:mem>")) return;
  Change(cfg, [&] {
    open->records.memo = m;
    return true;
  });
}

// The setters below that name a record look it up before the refresh (a
// missing one is refused without touching the file) and again after it (it
// may be gone, and then nothing is saved).
void ApiModel::SetSectionMemo(CfgId cfg, const char* section,
                              const char* memo) {
  const std::string m = Text(memo);
  if (FindSection(cfg, section) == nullptr ||
      Contains(m.c_str(), "</sec:mem>")) {
    return;
  }
  Change(cfg, [&] {
    ModelSection* s = FindSection(cfg, section);
    if (s == nullptr) return false;
    s->memo = m;
    return true;
  });
}

void ApiModel::SetKeyMemo(CfgId cfg, const char* section, const char* key,
                          const char* memo) {
  const std::string m = Text(memo);
  if (FindKey(cfg, section, key) == nullptr ||
      Contains(m.c_str(), "</key:mem>")) {
    return;
  }
  Change(cfg, [&] {
    ModelKey* k = FindKey(cfg, section, key);
    if (k == nullptr) return false;
    k->memo = m;
    return true;
  });
}

bool ApiModel::EraseKey(CfgId cfg, const char* section, const char* key) {
  if (LiveCfg(cfg) == nullptr || section == nullptr || key == nullptr) {
    return false;
  }
  // A missing section is a failure; a missing key is not, and still saves.
  return Change(cfg, [&] {
    ModelSection* s = FindSection(cfg, section);
    if (s == nullptr) return false;
    for (size_t i = 0; i < s->keys.size(); ++i) {
      if (ModelNamesMatch(s->keys[i].name, key)) {
        // Removes the first match only; a later namesake is then the one that lookups find.
        s->keys.erase(s->keys.begin() + static_cast<long>(i));
        break;
      }
    }
    return true;
  });
}

// Unlike EraseKey, a missing section is no failure here: the call still saves and returns true.
bool ApiModel::EraseSection(CfgId cfg, const char* section) {
  Cfg* open = LiveCfg(cfg);
  if (open == nullptr || section == nullptr) return false;
  return Change(cfg, [&] {
    std::vector<ModelSection>& sections = open->records.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
      if (ModelNamesMatch(sections[i].name, section)) {
        sections.erase(sections.begin() + static_cast<long>(i));
        break;
      }
    }
    return true;
  });
}

void ApiModel::EditSectionName(CfgId cfg, const char* section,
                               const char* new_name) {
  if (FindSection(cfg, section) == nullptr || new_name == nullptr ||
      Contains(new_name, "</sec:nam>")) {
    return;
  }
  Change(cfg, [&] {
    ModelSection* s = FindSection(cfg, section);
    if (s == nullptr) return false;
    // The new name is not compared with the other sections, so namesakes can arise, and lookups
    // then find the first in the list. The id stays, so a walk in progress can go on.
    s->name = new_name;
    return true;
  });
}

void ApiModel::EditKeyName(CfgId cfg, const char* section, const char* key,
                           const char* new_name) {
  if (FindKey(cfg, section, key) == nullptr || new_name == nullptr ||
      Contains(new_name, "</key:nam>")) {
    return;
  }
  Change(cfg, [&] {
    ModelKey* k = FindKey(cfg, section, key);
    if (k == nullptr) return false;
    k->name = new_name;
    return true;
  });
}

bool ApiModel::SetPassword(CfgId cfg, const char* password) {
  Cfg* open = LiveCfg(cfg);
  const std::string pw = Text(password);
  if (open == nullptr || !ModelPasswordStorable(pw)) return false;
  // The refresh still reads the file under the password it had.
  return Change(cfg, [&] {
    // If the refresh failed, the new password stays in memory only, and file_password keeps the
    // one that later refreshes compare with.
    open->records.password = pw;
    return true;
  });
}

RecordId ApiModel::FirstSection(CfgId cfg) const {
  const Cfg* open = LiveCfg(cfg);
  if (open == nullptr || open->records.sections.empty()) return 0;
  return open->records.sections.front().id;
}

RecordId ApiModel::FirstKey(CfgId cfg, const char* section) const {
  const ModelSection* s = FindSection(cfg, section);
  if (s == nullptr || s->keys.empty()) return 0;
  return s->keys.front().id;
}

// Returns the section at `position` and the id of the one after it. With ids 5 and 9, position 5
// gives the first name and 9, and position 9 gives the second name and 0 for the end. The id of an
// erased section is refused.
ApiModel::SectionStep ApiModel::NextSection(CfgId cfg,
                                            RecordId position) const {
  const Cfg* open = LiveCfg(cfg);
  if (open == nullptr) return {false, "", 0};
  const std::vector<ModelSection>& sections = open->records.sections;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].id != position) continue;
    RecordId next = i + 1 < sections.size() ? sections[i + 1].id : 0;
    return {true, sections[i].name, next};
  }
  return {false, "", 0};
}

ApiModel::KeyStep ApiModel::NextKey(CfgId cfg, const char* section,
                                    RecordId position) const {
  const KeyStep refused{false, "", "", 0, 0};
  // The section only has to exist. This check also ensures that LiveCfg below is not null.
  if (FindSection(cfg, section) == nullptr) return refused;
  // The position alone says which key list is walked.
  for (const ModelSection& s : LiveCfg(cfg)->records.sections) {
    for (size_t i = 0; i < s.keys.size(); ++i) {
      if (s.keys[i].id != position) continue;
      // The walk ends with the key list it is in and does not run on into the next section.
      RecordId next = i + 1 < s.keys.size() ? s.keys[i + 1].id : 0;
      return {true, s.keys[i].name, s.keys[i].value, s.keys[i].attribute, next};
    }
  }
  return refused;
}

}  // namespace morvalt_test
