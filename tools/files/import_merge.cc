// Each name is looked up by its folded form among the namesakes found so
// far, so a merge costs time in proportion to the records it touches.

#include "files/import_merge.h"

#include <unordered_map>
#include <vector>

#include "platform/nocase.h"
#include "store/integer_text.h"

namespace morvalt {
namespace {

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(FoldCase(c));
  return folded;
}

// The records of one list by folded name, in list order; namesakes added by
// the merge join the end, so the n-th input namesake always meets the n-th.
template <typename Record>
class Namesakes {
 public:
  template <typename List>
  explicit Namesakes(List& list) {
    for (Record& record : list)
      by_name_[Folded(record.name)].push_back(&record);
  }

  // The record the next input record of `name` goes into, or null when it
  // is to be added (then Add it).
  Record* Next(const std::string& name) {
    std::string folded = Folded(name);
    size_t occurrence = seen_[folded]++;
    std::vector<Record*>& records = by_name_[folded];
    return occurrence < records.size() ? records[occurrence] : nullptr;
  }
  void Add(Record* record) { by_name_[Folded(record->name)].push_back(record); }

 private:
  std::unordered_map<std::string, std::vector<Record*>> by_name_;
  std::unordered_map<std::string, size_t> seen_;
};

void MergeKeys(Config& cfg, Section& target, const Section& from,
               const MergeOptions& options) {
  Namesakes<Key> keys(target.keys);
  for (const Key& key : from.keys) {
    Key* found = keys.Next(key.name);
    if (found == nullptr) {
      keys.Add(
          AddKey(cfg, target, key.name, key.value, key.attribute, key.memo));
      continue;
    }
    bool integer = key.attribute != 0 ||
                   (options.keep_integer_marks && found->attribute != 0 &&
                    IsCanonicalInteger(key.value));
    found->value = key.value;
    found->attribute = integer ? 1 : 0;
    if (!key.memo.empty()) found->memo = key.memo;
  }
}

}  // namespace

void MergeImport(Config& cfg, const Config& input,
                 const MergeOptions& options) {
  if (options.section == nullptr && !input.memo.empty()) cfg.memo = input.memo;
  Namesakes<Section> sections(cfg.sections);
  for (const Section& from : input.sections) {
    if (options.section != nullptr &&
        !NamesMatch(from.name, *options.section)) {
      continue;
    }
    Section* target = sections.Next(from.name);
    if (target == nullptr) {
      target = AddSection(cfg, from.name, from.memo);
      sections.Add(target);
    } else if (!from.memo.empty()) {
      target->memo = from.memo;
    }
    MergeKeys(cfg, *target, from, options);
  }
}

}  // namespace morvalt
