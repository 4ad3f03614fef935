// Merging namesakes keeps the file's order: a merged record stands where
// the first of its name stood. Building names the line of each record in
// what it refuses.

#include "forms/ini_records.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "forms/record_builder.h"
#include "persist/tags.h"
#include "system/tool_error.h"

namespace morvalt {
namespace {

std::string Folded(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return name;
}

// The later record's value (and memo) for kLast, the earlier's for kFirst.
void Fold(IniDuplicates how, IniKeyRecord&& later, IniKeyRecord* earlier) {
  if (how != IniDuplicates::kLast) return;
  earlier->value = std::move(later.value);
  earlier->line = later.line;
  if (!later.memo.empty()) earlier->memo = std::move(later.memo);
}

void MergeKeys(IniDuplicates how, bool names_ignore_case,
               IniSectionRecord* section, size_t* merged) {
  std::map<std::string, size_t> first_of;
  std::vector<IniKeyRecord> kept;
  for (IniKeyRecord& key : section->keys) {
    std::string name = names_ignore_case ? Folded(key.name) : key.name;
    auto found = first_of.find(name);
    if (found == first_of.end()) {
      first_of.emplace(name, kept.size());
      kept.push_back(std::move(key));
    } else {
      Fold(how, std::move(key), &kept[found->second]);
      ++*merged;
    }
  }
  section->keys = std::move(kept);
}

// One text given to the builder, with the element that will hold it.
struct BuiltText {
  const std::string* utf8;
  const Element* element;
};

// Whether the first of `texts` that the file cannot hold is refused for a
// character the code page lacks, as the builder checks them in order.
bool LacksCharacter(const CodePage& page, const std::vector<BuiltText>& texts) {
  const CodePage& utf8 = *CodePage::Find("utf-8");
  for (const BuiltText& text : texts) {
    std::string bytes, why;
    if (!page.FromUtf8(*text.utf8, &bytes, &why)) {
      return &page != &utf8 && utf8.FromUtf8(*text.utf8, &bytes, &why);
    }
    if (!FitsElement(*text.element, bytes)) return false;
  }
  return false;
}

// Runs `build`, naming the input and `line` in what it refuses.
void Build(const std::string& input, const CodePage& page, size_t line,
           const std::vector<BuiltText>& texts,
           const std::function<void()>& build) {
  try {
    build();
  } catch (const ToolError& error) {
    std::string hint =
        error.kind() == ErrorKind::kRefused && LacksCharacter(page, texts)
            ? "; a file whose texts are UTF-8 holds it (--encoding utf-8)"
            : "";
    throw ToolError(error.kind(), input + ": line " + std::to_string(line) +
                                      ": " + error.what() + hint);
  }
}

}  // namespace

MergedNamesakes MergeNamesakes(IniDuplicates how, bool names_ignore_case,
                               IniRecords* records) {
  MergedNamesakes merged;
  if (how == IniDuplicates::kKeep) return merged;
  std::map<std::string, size_t> first_of;
  std::vector<IniSectionRecord> kept;
  for (IniSectionRecord& section : records->sections) {
    auto found = first_of.find(section.name);
    if (found == first_of.end()) {
      first_of.emplace(section.name, kept.size());
      kept.push_back(std::move(section));
      continue;
    }
    IniSectionRecord& first = kept[found->second];
    if (first.memo.empty()) first.memo = std::move(section.memo);
    for (IniKeyRecord& key : section.keys) first.keys.push_back(std::move(key));
    ++merged.sections;
  }
  records->sections = std::move(kept);
  for (IniSectionRecord& section : records->sections) {
    MergeKeys(how, names_ignore_case, &section, &merged.keys);
  }
  return merged;
}

void BuildIniRecords(const IniRecords& records, const std::string& input,
                     const CodePage& page, Config* cfg) {
  RecordBuilder builder(page, cfg);
  if (records.has_memo) {
    Build(input, page, records.memo_line, {{&records.memo, &kFileMemo}},
          [&] { builder.FileMemo(records.memo); });
  }
  for (const IniSectionRecord& section : records.sections) {
    Build(input, page, section.line,
          {{&section.name, &kSectionName}, {&section.memo, &kSectionMemo}},
          [&] { builder.StartSection(section.name, section.memo); });
    for (const IniKeyRecord& key : section.keys) {
      Build(input, page, key.line,
            {{&key.name, &kKeyName},
             {&key.value, &kKeyValue},
             {&key.memo, &kKeyMemo}},
            [&] { builder.AppendKey(key.name, key.value, false, key.memo); });
    }
  }
}

}  // namespace morvalt
