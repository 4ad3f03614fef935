// The in-memory records of an open configuration: the configuration, its
// sections and their keys, with the operations that create, find and remove
// them. A Config also carries its handle and what it knows of its file (the
// path, identity and digest), which only the layers above act on.

#ifndef MORVALT_STORE_RECORDS_H_
#define MORVALT_STORE_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "store/format_version.h"
#include "store/name_index.h"
#include "store/node_pool.h"
#include "store/position_runs.h"

namespace morvalt {

// What a host holds as a walk position: a number that designates one section
// or key for as long as it lives and is never given to another one; odd for
// sections, even for keys. 0 is no position.
using PositionToken = uintptr_t;

// Names are indexed: read `name` freely, but give a record a new name only
// through RenameSection or RenameKey, which keep the index right.
// The fields a walk reads (the position, the attribute and where the name
// and value texts are) come first, beside the list links, so that a walk
// over records the caches no longer hold meets one line of each.
struct Key {
  // Most memos are empty, and an empty string costs nothing to make.
  Key(std::string_view name, std::string_view value, int32_t attribute,
      std::string_view memo)
      : attribute(attribute), name(name), value(value) {
    if (!memo.empty()) this->memo.assign(memo.data(), memo.size());
  }

  PositionToken position = 0;  // grows with each record added
  // Grows from the head of the list to its tail; the name index keeps
  // namesakes in this order. A merge with the file (store/record_merge.h)
  // reorders records that keep their positions, so the two differ.
  uint64_t order = 0;
  int32_t attribute = 0;  // 1 marks a value the file holds as an integer
  std::string name;
  std::string value;  // integers too are held as their decimal text
  std::string memo;
};

using KeyList = std::list<Key, PoolAllocator<Key>>;

// As Key, what a walk reads first.
struct Section {
  // The keys' nodes come from `nodes`, the configuration's.
  Section(NodePool* nodes, std::string_view name, std::string_view memo)
      : name(name), keys(PoolAllocator<Key>(nodes)) {
    if (!memo.empty()) this->memo.assign(memo.data(), memo.size());
  }

  PositionToken position = 0;  // grows with each record added
  uint64_t order = 0;          // as Key::order
  std::string name;
  KeyList keys;  // file order, then order of creation
  std::string memo;
  NameIndex<Key> key_index;
};

using SectionList = std::list<Section, PoolAllocator<Section>>;

// The last answers of the exports' section lookups, kept because hosts walk
// one section's keys, or read a run of values of one section, naming it each
// time. Every change that could free, retire, rename or reorder a section
// forgets them (ForgetSectionLookups), so a kept answer is never stale; a
// section added at the tail never comes before one kept.
struct SectionLookups {
  // The name text last handed to a host with its section: that very pointer
  // passed back is that section's name, unread.
  const char* handed_text = nullptr;
  Section* handed = nullptr;
  // The last name looked up by its bytes (the host's own text, which may
  // change under the same pointer), short names only, and the first section
  // it matches; null when none is kept.
  static constexpr size_t kAskedRoom = 64;
  char asked[kAskedRoom];
  size_t asked_size = 0;
  Section* answer = nullptr;
};

// Where each live position of one configuration stands, so that a position
// handed back by a host is checked here and never followed blindly. Most
// configurations are never walked, so the table is built from the lists by
// the first query that is not a walk's next step, and kept up to date from
// then on. Sections take the odd positions and keys the even ones, each kind
// in rising runs of its own: the records read from a file get one run per
// kind, and their table costs the place of each record and one pass over
// the lists to build.
class PositionTable {
 public:
  struct KeyPlace {
    Section* section;
    KeyList::iterator key;
  };

  explicit PositionTable(SectionList& sections) : lists_(&sections) {}
  PositionTable(const PositionTable&) = delete;
  PositionTable& operator=(const PositionTable&) = delete;

  // Never throw: a table that cannot grow is dropped, and built again from
  // the lists by its next query.
  void AddSection(SectionList::iterator section) noexcept;
  void AddKey(Section* section, KeyList::iterator key) noexcept;
  void Forget(PositionToken position) noexcept;

  // Null when `position` designates no live section (or key) of this
  // configuration. The place found stays valid until the next call.
  const SectionList::iterator* FindSection(PositionToken position) const;
  const KeyPlace* FindKey(PositionToken position) const {
    // A walk's next key is the one kept aside: found without a call, and
    // without the table.
    if (position == ahead_token_ && position != 0) return Found(ahead_);
    return FindKeyInRuns(position);
  }
  // The position of the key after the one FindKey found last, in its
  // section's list; 0 when that was the last.
  PositionToken KeyAfterFound() const { return ahead_token_; }

  // The position of the first section, or of the first key of `section` (a
  // live section of this configuration), to hand to a host; 0 when there is
  // none. It is kept aside, as the record after one found is, so that a walk
  // in list order, the first one too, never needs the table.
  PositionToken FirstSection() const;
  PositionToken FirstKey(Section& section) const;

 private:
  using SectionRuns = PositionRuns<SectionList::iterator, 2>;
  using KeyRuns = PositionRuns<KeyList::iterator, 2>;
  // The keys' places from `index` on, up to the next start, belong to
  // `section`: the keys of one section read from a file are one stretch.
  struct SectionStart {
    size_t index;
    Section* section;
  };
  struct Parts {
    SectionRuns sections;
    KeyRuns keys;
    std::vector<SectionStart> key_sections;
  };

  static void AppendKey(Parts& parts, Section* section, KeyList::iterator key);
  static bool BuildInListOrder(SectionList& lists, Parts& parts);
  static void BuildSorted(SectionList& lists, size_t key_count, Parts& parts);
  void BuildOnce() const;
  void Drop() const noexcept;
  const KeyPlace* FindKeyInRuns(PositionToken position) const;
  // Makes `place` the key found, keeping aside the one after it.
  const KeyPlace* Found(KeyPlace place) const {
    found_ = place;
    KeyList::iterator next = std::next(place.key);
    if (next != place.section->keys.end()) {
      ahead_token_ = next->position;
      ahead_ = KeyPlace{place.section, next};
      // A walk asks for that one next, then for the one after it: fetching
      // its record now overlaps the fetch with the work between the calls.
      KeyList::iterator after = std::next(next);
      if (after != place.section->keys.end()) Prefetch(&*after);
    } else {
      ahead_token_ = 0;
    }
    return &found_;
  }
  static void Prefetch(const Key* key) {
#if defined(__GNUC__)
    __builtin_prefetch(key);
    __builtin_prefetch(reinterpret_cast<const char*>(key) + sizeof(Key) - 1);
#else
    (void)key;
#endif
  }

  SectionList* lists_;
  mutable bool built_ = false;
  mutable Parts parts_;
  // A walk asks next for the record after the one just found, and after a
  // section for its first key: their places are kept aside, so a walk in
  // list order never searches the runs. Each is a live record's (Forget
  // drops it with its record, built table or not).
  mutable PositionToken ahead_token_ = 0;
  mutable KeyPlace ahead_{};
  mutable KeyPlace found_{};
  mutable PositionToken section_ahead_token_ = 0;
  mutable SectionList::iterator section_ahead_{};
  mutable SectionList::iterator section_found_{};
};

struct Config {
  unsigned long handle = 0;  // set when the record is registered
  int32_t ref_count = 1;     // opens not yet matched by a close
  std::string path;          // exactly as the host passed it
  std::string memo;
  std::string password;  // empty: no password
  // The password of the file as this configuration last read or wrote it,
  // which differs from `password` while a changed password is not saved.
  std::string file_password;
  FormatVersion version =
      FormatVersion::kVersion20;  // the format the file was read in
  // The file as this configuration last read or wrote it: a change finds
  // out from it whether another process rewrote the file since.
  FileIdentity file_identity;
  // And a digest of its bytes: file systems reuse inode numbers at once and
  // may stamp times coarsely, so two saves by others can leave an identity
  // as it was; the bytes tell them apart.
  uint64_t file_digest = 0;
  // Whether the folder was searched for temporary files that a killed save
  // of this path left behind (once per open configuration).
  bool leftovers_removed = false;
  // What the last save kept to compress the next one faster, owned by the
  // persistence layer and opaque here; not a record, so a save that only
  // reads the records still renews it. Empty: the next save starts afresh.
  mutable std::shared_ptr<void> save_memory;
  NodePool nodes;  // every list node of this configuration
  // File order, then order of creation.
  SectionList sections{PoolAllocator<Section>(&nodes)};
  PositionTable positions{sections};
  NameIndex<Section> section_index;
  SectionLookups section_lookups;
  // What merges with the file (store/record_merge.h) replaced or erased, kept
  // until the configuration is freed so that no text handed to a host
  // dangles: the old heap texts of changed fields, and the erased records
  // (sections with their keys) out of every list and position table.
  std::vector<std::string> retired_texts;
  SectionList retired_sections{PoolAllocator<Section>(&nodes)};
  KeyList retired_keys{PoolAllocator<Key>(&nodes)};
};

// A new configuration with no memo and no sections, not yet registered.
std::unique_ptr<Config> NewCfg(std::string_view path, std::string_view password,
                               FormatVersion version);

// Appends a section (empty memo, no keys) or a key (empty value, attribute 0,
// empty memo) at the tail of its list and returns it. Namesakes are allowed.
// The longer forms give the new record its other fields at once.
Section* AddSection(Config& cfg, std::string_view name,
                    std::string_view memo = {});
Key* AddKey(Config& cfg, Section& section, std::string_view name,
            std::string_view value = {}, int32_t attribute = 0,
            std::string_view memo = {});

// The first record from the head whose name matches `name` without regard to
// letter case (platform/nocase.h), or null. The cost does not grow with the
// length of the list.
Section* FindSection(Config& cfg, std::string_view name);
Key* FindKey(Section& section, std::string_view name);

// FindSection for a name from a host, answered from cfg.section_lookups
// when they hold it, and kept there. Allocates nothing, never throws.
Section* FindSectionRemembered(Config& cfg, const char* name);

// `section`'s name is handed to a host: the text `section.name.c_str()`
// passed back names it without being read.
inline void HandSectionName(Config& cfg, Section& section) {
  cfg.section_lookups.handed_text = section.name.c_str();
  cfg.section_lookups.handed = &section;
}

// Drops what cfg.section_lookups keep; for any change that could free,
// retire, rename or reorder a section.
inline void ForgetSectionLookups(Config& cfg) {
  cfg.section_lookups.handed_text = nullptr;
  cfg.section_lookups.handed = nullptr;
  cfg.section_lookups.answer = nullptr;
}

// Give a record of `cfg` (or of `section`) the name `name`, which may point
// into the record's own name. Nothing is checked: the new name may match
// another record's, and the lookups then find whichever comes first.
void RenameSection(Config& cfg, Section& section, std::string_view name);
void RenameKey(Section& section, Key& key, std::string_view name);

// Remove one record (a section with all its keys) and free it; the others
// keep their order. Positions designating the removed records die with them.
void RemoveKey(Config& cfg, Section& section, Key* key);
void RemoveSection(Config& cfg, Section* section);

}  // namespace morvalt

#endif  // MORVALT_STORE_RECORDS_H_
