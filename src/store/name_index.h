// The name index of one list of records (a configuration's sections or a
// section's keys): from the folded name to the records that bear it, in
// list order, so that a lookup costs the same however long the list is.

#ifndef MORVALT_STORE_NAME_INDEX_H_
#define MORVALT_STORE_NAME_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/probe_run.h"

namespace morvalt {

// A hash of `name` after folding each byte with FoldCase (platform/nocase.h):
// names equal under folding have equal hashes. It is keyed with a secret
// drawn once per process (platform/random_key.h), so that nobody who writes
// a file can choose names that collide in the tables built from it.
uint64_t FoldedNameHash(std::string_view name);

// FoldedNameHash under the key (k0, k1): SipHash-1-3 of the folded bytes.
uint64_t FoldedNameHashWithKey(std::string_view name, uint64_t k0, uint64_t k1);

// For two names of `length` bytes each: FoldedNamesMatch, and NamesMatch
// (platform/nocase.h); both quick when the names are spelled alike.
bool SameFoldedNameOfLength(const char* a, const char* b, size_t length);
bool SameNameOfLength(const char* a, const char* b, size_t length);

// FoldedNamesMatch(a, b). Names of different lengths never match.
inline bool SameFoldedName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         SameFoldedNameOfLength(a.data(), b.data(), a.size());
}

// NamesMatch(a, b). It never holds for names that differ under folding, so
// names of different lengths never match.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameNameOfLength(a.data(), b.data(), a.size());
}

// Lists shorter than this are scanned: below it a scan from the head beats
// hashing the name. The NameLookup benchmarks (bench/) measure both on the
// same names; the index, with its keyed hash, first wins at 24.
inline constexpr size_t kIndexedListSize = 24;

// The scan the index stands in for: the first record of `list` (a std::list
// of records with a `name`) whose name matches `name`, or null.
template <typename List>
typename List::value_type* ScanForName(List& list, std::string_view name) {
  for (auto& record : list) {
    if (SameName(name, record.name)) return &record;
  }
  return nullptr;
}

// List is a std::list of Record. Record has `name` (std::string) and
// `order` (a number that grows from the head of the list to its tail). The
// index groups the records by their folded name; a lookup returns the first
// of the group that NamesMatch the name given, which is the scan's answer, as
// NamesMatch never holds across groups. The owner of the list reports every
// change to it: Added after each append, Removing before each erase, Rename
// for every new name, and Clear when it reorders the list. Lists shorter
// than kIndexedListSize are scanned. A longer list is indexed by its first
// lookup, not while it is built (a file being opened must not pay for
// indexes no one may use), and the index is kept from then on until the list
// empties or is cleared.
template <typename Record>
class NameIndex {
 public:
  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // The first record of `list` whose name matches `name`, or null.
  template <typename List>
  Record* Find(List& list, std::string_view name) {
    if (table_ == nullptr) {
      if (list.size() < kIndexedListSize) return ScanForName(list, name);
      Build(list);
    }
    const Table& table = *table_;
    const uint64_t hash = FoldedNameHash(name);
    for (size_t i = Home(hash);; i = (i + 1) & table.mask) {
      const Slot& slot = table.slots[i];
      if (slot.first == nullptr) return nullptr;
      if (slot.hash != hash || !SameFoldedName(name, slot.first->name)) {
        continue;
      }
      if (SameName(name, slot.first->name)) return slot.first;
      if (slot.others != nullptr) {
        for (Record* other : *slot.others) {
          if (SameName(name, other->name)) return other;
        }
      }
      return nullptr;
    }
  }

  // `record` has just been appended at the tail of the list.
  void Added(Record& record) {
    if (table_ != nullptr) Link(record);
  }

  // `record` is about to leave `list`.
  template <typename List>
  void Removing(List& list, Record& record) {
    if (table_ == nullptr) return;
    if (list.size() == 1) {
      Clear();
    } else {
      Unlink(record);
    }
  }

  // Gives `record`, one of the list's, the name `name` (which may point into
  // the record's own name).
  void Rename(Record& record, std::string_view name) {
    if (table_ == nullptr || SameFoldedName(name, record.name)) {
      record.name.assign(name.data(), name.size());
      return;
    }
    // The new name is made before the record leaves the index; should the
    // index fail to take it back, the index goes, to be rebuilt by the next
    // lookup, and the rename stands.
    std::string renamed(name.data(), name.size());
    Unlink(record);
    record.name.swap(renamed);
    try {
      Link(record);
    } catch (...) {
      Clear();
      throw;
    }
  }

  // Indexes every record of `list` now, whatever its length; Find then
  // uses the index.
  template <typename List>
  void Build(List& list) {
    Clear();
    try {
      Grow(list.size());
      for (Record& each : list) Link(each);
    } catch (...) {
      Clear();  // unindexed rather than indexed in part
      throw;
    }
  }

  void Clear() { table_.reset(); }

  // True when the list is indexed and no two of its records' names fold
  // alike: then every record is the first, and only, match of its own name.
  bool NamesAllDiffer() const {
    return table_ != nullptr && table_->namesakes == 0;
  }

 private:
  // One folded name: the first record whose name folds to it and, only
  // when there are more, the others in list order. first == null marks a
  // free slot.
  struct Slot {
    uint64_t hash = 0;
    Record* first = nullptr;
    std::unique_ptr<std::vector<Record*>> others;
  };

  // The slots, at most three quarters used; a power of two of them.
  struct Table {
    std::vector<Slot> slots;
    size_t mask = 0;
    size_t used = 0;
    size_t namesakes = 0;  // records held in some slot's `others`
  };

  size_t Home(uint64_t hash) const {
    return static_cast<size_t>(hash) & table_->mask;
  }

  // The slot of `name`, or the free slot where it would go.
  Slot& SlotFor(std::string_view name, uint64_t hash) {
    for (size_t i = Home(hash);; i = (i + 1) & table_->mask) {
      Slot& slot = table_->slots[i];
      if (slot.first == nullptr) return slot;
      if (slot.hash == hash && SameFoldedName(name, slot.first->name)) {
        return slot;
      }
    }
  }

  // Room for `names` names with the slots at most three quarters full.
  void Grow(size_t names) {
    if (table_ != nullptr && names * 4 <= table_->slots.size() * 3) return;
    size_t capacity = 16;
    while (names * 4 > capacity * 3) capacity *= 2;
    std::vector<Slot> old(capacity);
    if (table_ == nullptr) table_ = std::make_unique<Table>();
    Table& table = *table_;
    old.swap(table.slots);
    table.mask = capacity - 1;
    for (Slot& slot : old) {
      if (slot.first == nullptr) continue;
      size_t i = Home(slot.hash);
      while (table.slots[i].first != nullptr) i = (i + 1) & table.mask;
      table.slots[i] = std::move(slot);
    }
  }

  static bool Earlier(const Record* a, const Record* b) {
    return a->order < b->order;
  }

  // Puts `record` among the records of its name where the list has it; a
  // record just appended goes last.
  void Link(Record& record) {
    Grow(table_ != nullptr ? table_->used + 1 : 1);
    const uint64_t hash = FoldedNameHash(record.name);
    Slot& slot = SlotFor(record.name, hash);
    if (slot.first == nullptr) {
      slot.hash = hash;
      slot.first = &record;
      ++table_->used;
      return;
    }
    if (slot.others == nullptr) {
      slot.others = std::make_unique<std::vector<Record*>>();
    }
    std::vector<Record*>& others = *slot.others;
    if (Earlier(&record, slot.first)) {
      others.insert(others.begin(), slot.first);
      slot.first = &record;
    } else {
      others.insert(
          std::upper_bound(others.begin(), others.end(), &record, Earlier),
          &record);
    }
    ++table_->namesakes;
  }

  void Unlink(Record& record) {
    Slot& slot = SlotFor(record.name, FoldedNameHash(record.name));
    std::vector<Record*>* others = slot.others.get();
    if (slot.first == &record) {
      if (others != nullptr && !others->empty()) {
        slot.first = others->front();
        others->erase(others->begin());
        --table_->namesakes;
      } else {
        Vacate(static_cast<size_t>(&slot - table_->slots.data()));
        return;
      }
    } else if (others != nullptr) {
      auto at =
          std::lower_bound(others->begin(), others->end(), &record, Earlier);
      if (at != others->end() && *at == &record) {
        others->erase(at);
        --table_->namesakes;
      }
    }
    if (others != nullptr && others->empty()) slot.others.reset();
  }

  // Frees slot `i`, keeping its probe run whole.
  void Vacate(size_t i) {
    --table_->used;
    VacateSlot(
        table_->slots, table_->mask, i,
        [](const Slot& slot) { return slot.first == nullptr; },
        [this](const Slot& slot) { return Home(slot.hash); });
  }

  // Null while the list is scanned: an index unused costs one pointer, and
  // most lists (every section's keys in a file of many small sections) are
  // never indexed.
  std::unique_ptr<Table> table_;
};

}  // namespace morvalt

#endif  // MORVALT_STORE_NAME_INDEX_H_
