// Merging a configuration freshly read from its file into the open one: the
// records of each list are matched by folded name and occurrence through a
// hash table, only the longest run of matches that kept its order stays,
// and those are spliced into the file's order, so none of them moves.

#include "store/record_merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/name_index.h"

namespace morvalt {
namespace {

constexpr size_t kNone = SIZE_MAX;

// True when `text`'s characters lie outside the string object, on the heap.
// A short text held inside the object lives as long as its record does.
bool HeldOnHeap(const std::string& text) {
  const char* data = text.data();
  const char* object = reinterpret_cast<const char*>(&text);
  const std::less<const char*> before;
  return before(data, object) || !before(data, object + sizeof(text));
}

// Gives `field` the text of `text` unless it holds those bytes already. A
// host may still hold the old text, so its heap buffer is retired, not
// freed.
void Replace(Config& cfg, std::string& field, std::string& text) {
  if (field == text) return;
  if (HeldOnHeap(field)) cfg.retired_texts.push_back(std::move(field));
  field = std::move(text);
}

// The records of part of a list grouped by folded name, each group in list
// order, handing out the first one of a name not yet taken.
template <typename Iterator>
class Occurrences {
 public:
  // The `count` records [first, last).
  Occurrences(Iterator first, Iterator last, size_t count) {
    size_t capacity = 8;
    while (capacity < count * 2) capacity *= 2;  // at most half full
    groups_.resize(capacity);
    mask_ = capacity - 1;
    records_.reserve(count);
    next_.reserve(count);
    for (; first != last; ++first) {
      const size_t index = records_.size();
      records_.push_back(first);
      next_.push_back(kNone);
      const uint64_t hash = FoldedNameHash(first->name);
      Group& group = GroupOf(first->name, hash);
      if (group.first == kNone) {
        group = Group{hash, index, index, index};
      } else {
        next_[group.tail] = index;
        group.tail = index;
      }
    }
  }

  // Takes the first record not yet taken whose name folds as `name` does
  // and gives its place among the records; kNone when there is none left.
  size_t Take(std::string_view name) {
    Group& group = GroupOf(name, FoldedNameHash(name));
    if (group.first == kNone || group.head == kNone) return kNone;
    const size_t taken = group.head;
    group.head = next_[taken];
    return taken;
  }

  Iterator At(size_t place) const { return records_[place]; }

 private:
  // first == kNone marks a free slot; head == kNone a group all taken.
  struct Group {
    uint64_t hash = 0;
    size_t first = kNone;  // the record whose name stands for the group
    size_t head = kNone;   // the first not yet taken
    size_t tail = kNone;
  };

  // The group of `name`, or the free slot where it would go.
  Group& GroupOf(std::string_view name, uint64_t hash) {
    for (size_t i = static_cast<size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      Group& group = groups_[i];
      if (group.first == kNone) return group;
      if (group.hash == hash &&
          SameFoldedName(name, records_[group.first]->name)) {
        return group;
      }
    }
  }

  std::vector<Group> groups_;
  size_t mask_ = 0;
  std::vector<Iterator> records_;  // in list order
  std::vector<size_t> next_;       // the next record of the same group
};

// Keeps of `matches` (for each record of the new list, the place of its
// match in the old list, or kNone) only a longest run whose places grow, so
// that the records kept stand in the same order in both lists; the others
// become kNone. Places are distinct. Patience sorting: O(n log n).
void KeepLongestRunInOrder(std::vector<size_t>& matches) {
  // ends[k]: the match ending the run of k + 1 that ends lowest so far;
  // before[i]: the match before match i in its run.
  std::vector<size_t> ends;
  std::vector<size_t> before(matches.size(), kNone);
  for (size_t i = 0; i < matches.size(); ++i) {
    if (matches[i] == kNone) continue;
    auto at = std::lower_bound(
        ends.begin(), ends.end(), matches[i],
        [&matches](size_t end, size_t place) { return matches[end] < place; });
    if (at != ends.begin()) before[i] = *(at - 1);
    if (at == ends.end()) {
      ends.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> kept(matches.size(), false);
  for (size_t i = ends.empty() ? kNone : ends.back(); i != kNone;
       i = before[i]) {
    kept[i] = true;
  }
  for (size_t i = 0; i < matches.size(); ++i) {
    if (!kept[i]) matches[i] = kNone;
  }
}

// While a list is reordered its name index is cleared, and its records are
// numbered again in their new order when the reordering ends, however it
// ends: the index then builds itself anew at the next lookup.
template <typename List, typename Record>
class Reordering {
 public:
  Reordering(List& list, NameIndex<Record>& index) : list_(list) {
    index.Clear();
  }
  Reordering(const Reordering&) = delete;
  Reordering& operator=(const Reordering&) = delete;
  ~Reordering() {
    uint64_t order = 0;
    for (Record& record : list_) record.order = ++order;
  }

 private:
  List& list_;
};

// Brings `into`, one list of cfg, to the records of `from`, disk's list of
// the same kind, in from's order. `keep(mine, theirs)` updates a kept
// record; `add(theirs)` appends a new record at into's tail;
// `retire(first, last)` takes the records left over out of `into`.
//
// A record stays the same object only where the two lists agree on the
// order: of the records matched by folded name and occurrence, the longest
// run that stands in the same order in both. One that moved (another
// process erased it and wrote it again, at the end) is retired and comes
// back as a new record. So a position held on a record that stayed walks
// on over every other record that stayed, each once, and a position on one
// that moved is stale, as on an erased record, rather than jumping to its
// new place and skipping or repeating the records between.
template <typename List, typename Keep, typename Add, typename Retire>
void MergeList(List& into, List& from,
               NameIndex<typename List::value_type>& index, Keep keep, Add add,
               Retire retire) {
  using Iterator = typename List::iterator;
  // A head with the very same names pairs up one by one (it is part of
  // every longest run); a refresh after another process changed only
  // values and memos goes no further.
  Iterator mine = into.begin();
  Iterator theirs = from.begin();
  size_t paired = 0;
  while (mine != into.end() && theirs != from.end() &&
         mine->name == theirs->name) {
    keep(*mine, *theirs);
    ++mine;
    ++theirs;
    ++paired;
  }
  if (mine == into.end() && theirs == from.end()) return;

  // In the rest, each of from's records takes the first of into's records
  // of its folded name not yet taken, or none; then only the longest run in
  // order stays matched.
  std::vector<Iterator> matches;
  matches.reserve(from.size() - paired);
  if (mine != into.end() && theirs != from.end()) {
    Occurrences<Iterator> unpaired(mine, into.end(), into.size() - paired);
    std::vector<size_t> places;
    places.reserve(from.size() - paired);
    for (Iterator it = theirs; it != from.end(); ++it) {
      places.push_back(unpaired.Take(it->name));
    }
    KeepLongestRunInOrder(places);
    for (size_t place : places) {
      matches.push_back(place == kNone ? into.end() : unpaired.At(place));
    }
  } else {
    matches.assign(from.size() - paired, into.end());
  }

  Reordering<List, typename List::value_type> reordering(into, index);
  // [into.begin(), cursor) holds from's records up to `it`, in its order.
  Iterator cursor = mine;
  auto match = matches.begin();
  for (Iterator it = theirs; it != from.end(); ++it, ++match) {
    Iterator record = *match;
    const bool added = record == into.end();
    if (added) {
      add(*it);
      record = std::prev(into.end());
    }
    if (record == cursor) {
      ++cursor;
    } else {
      into.splice(cursor, into, record);
    }
    if (!added) keep(*record, *it);
  }
  retire(cursor, into.end());
}

void MergeKeys(Config& cfg, Section& section, Section& disk) {
  MergeList(
      section.keys, disk.keys, section.key_index,
      [&cfg](Key& mine, Key& theirs) {
        Replace(cfg, mine.name, theirs.name);
        Replace(cfg, mine.value, theirs.value);
        Replace(cfg, mine.memo, theirs.memo);
        mine.attribute = theirs.attribute;
      },
      [&cfg, &section](Key& theirs) {
        Key* key = AddKey(cfg, section, theirs.name, {}, theirs.attribute);
        key->value = std::move(theirs.value);
        key->memo = std::move(theirs.memo);
      },
      [&cfg, &section](KeyList::iterator first, KeyList::iterator last) {
        for (auto key = first; key != last; ++key) {
          cfg.positions.Forget(key->position);
        }
        cfg.retired_keys.splice(cfg.retired_keys.end(), section.keys, first,
                                last);
      });
}

void MergeSections(Config& cfg, Config& disk) {
  MergeList(
      cfg.sections, disk.sections, cfg.section_index,
      [&cfg](Section& mine, Section& theirs) {
        Replace(cfg, mine.name, theirs.name);
        Replace(cfg, mine.memo, theirs.memo);
        MergeKeys(cfg, mine, theirs);
      },
      [&cfg](Section& theirs) {
        Section* section = AddSection(cfg, theirs.name);
        section->memo = std::move(theirs.memo);
        for (Key& key : theirs.keys) {
          Key* added = AddKey(cfg, *section, key.name, {}, key.attribute);
          added->value = std::move(key.value);
          added->memo = std::move(key.memo);
        }
      },
      [&cfg](SectionList::iterator first, SectionList::iterator last) {
        for (auto section = first; section != last; ++section) {
          for (const Key& key : section->keys) {
            cfg.positions.Forget(key.position);
          }
          cfg.positions.Forget(section->position);
          section->key_index.Clear();
        }
        cfg.retired_sections.splice(cfg.retired_sections.end(), cfg.sections,
                                    first, last);
      });
}

}  // namespace

void MergeRecords(Config& cfg, Config&& disk) {
  // Sections may be renamed, reordered or retired below.
  ForgetSectionLookups(cfg);
  Replace(cfg, cfg.memo, disk.memo);
  MergeSections(cfg, disk);
}

}  // namespace morvalt
