// Deterministic configurations for the benchmarks, and the run's folder.

#include "bench_data.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "platform/file_system.h"
#include "store/integer_text.h"
#include "store/records.h"

namespace morvalt_bench {
namespace {

// Draws section, key and value text from a fixed word list with a seeded generator, and caches the
// result per key count. SectionsOf hands out the records in memory. SavedCfgOf feeds the same
// records to the test fixture, encodes the configuration and writes it under the run's folder,
// which the first ScratchPath call creates. Both caches live until the program ends, so benchmarks
// asking for the same size share one copy.
constexpr const char* kWords[] = {
    "Window",  "Layout",   "Colour",  "Font",    "Recent",   "Plugin",
    "Toolbar", "Printer",  "Network", "Proxy",   "Cache",    "History",
    "Editor",  "Tab",      "Spell",   "Update",  "Language", "Theme",
    "Export",  "Import",   "Backup",  "Server",  "Account",  "Filter",
    "Column",  "Width",    "Height",  "Left",    "Top",      "Visible",
    "Path",    "Timeout",  "Retry",   "Level",   "Mode",     "Format",
    "Scale",   "Margin",   "Border",  "Shadow",  "Sound",    "Volume",
    "Device",  "Driver",   "Port",    "Host",    "User",     "Title",
    "Archive", "Calendar", "Desk",    "Front",   "Queue",    "Report",
    "Sheet",   "Table",    "Marker",  "Pointer", "Cursor",   "Palette",
    "Status",  "Window",   "Zoom",    "Grid",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// splitmix64: fixed seed, so every run sees the same configurations.
class Random {
 public:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero, since it is the divisor.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  const char* Word() { return kWords[Below(kWordCount)]; }

 private:
  uint64_t state_ = 20240611;
};

// Gives at least one word, even when `words` is 0. Each later word has a one in four chance of an
// ending, "s" or "ed" equally often.
std::string Sentence(Random& random, size_t words) {
  std::string text = random.Word();
  for (size_t i = 1; i < words; ++i) {
    text += ' ';
    text += random.Word();
    if (random.Below(4) == 0) text += random.Below(2) == 0 ? "s" : "ed";
  }
  return text;
}

// Out of 20 draws, on average 8 give integers, 5 short words, 4 paths, 2 flags and 1 a longer
// text. Only integers set the attribute here.
void FillValue(Random& random, KeyData& key) {
  size_t kind = random.Below(20);
  if (kind < 8) {  // integers: sizes, counts, flags, colours
    int32_t number = static_cast<int32_t>(random.Below(100000));
    if (random.Below(10) == 0) number = -number;
    // One integer in eight is replaced by the low 32 bits of a draw, so the whole int32 range
    // turns up; this overrides the sign chosen above.
    if (random.Below(8) == 0) number = static_cast<int32_t>(random.Next());
    key.value = morvalt::FormatInteger(number);
    key.attribute = 1;
  } else if (kind < 13) {  // a word or two
    key.value = Sentence(random, 1 + random.Below(2));
  } else if (kind < 17) {  // a path
    key.value = std::string("C:\\Users\\") + random.Word() + "\\" +
                random.Word() + "\\" + random.Word() +
                std::to_string(random.Below(1000)) + ".dat";
  } else if (kind < 19) {
    key.value = random.Below(2) == 0 ? "true" : "false";
  } else {  // a line of text
    key.value = Sentence(random, 6 + random.Below(10));
  }
}

std::vector<SectionData> MakeSections(size_t key_count) {
  // A new generator per call makes the result depend on key_count alone, not on which sizes were
  // built before.
  Random random;
  std::vector<SectionData> sections;
  size_t left = key_count;
  while (left > 0) {
    SectionData section;
    // The section's index at the end keeps names distinct even when the words repeat, as the
    // list's words hold no digits.
    section.name = std::string(random.Word()) + "." + random.Word() +
                   std::to_string(sections.size());
    if (random.Below(3) == 0)
      section.memo = Sentence(random, 3 + random.Below(6));
    // Capping at `left` makes the total exact: with 5 keys left and a draw of 12, the last section
    // gets 5.
    size_t keys = std::min(left, 1 + random.Below(19));
    for (size_t k = 0; k < keys; ++k) {
      KeyData key;
      key.name = random.Word() + std::to_string(k);
      FillValue(random, key);
      if (random.Below(10) == 0)
        key.memo = Sentence(random, 2 + random.Below(5));
      section.keys.push_back(std::move(key));
    }
    left -= keys;
    sections.push_back(std::move(section));
  }
  return sections;
}

// A failed remove returns nonzero, which ends the nftw walk there.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

// The run's own folder, removed with everything in it at exit.
const std::string& RunFolder() {
  // Held by a pointer that is never freed: a static string would be destroyed before the exit
  // handler registered during its initialization runs, and that handler still reads the path.
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
        "/morvalt-bench-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so the copy below must come after it.
    if (::mkdtemp(&pattern[0]) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    auto* made = new std::string(pattern);
    // FTW_DEPTH visits contents before their folder, which can only be removed once empty;
    // FTW_PHYS keeps the walk from following symbolic links.
    std::atexit([] {
      ::nftw(RunFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    });
    return made;
  }();
  return *folder;
}

}  // namespace

const std::vector<SectionData>& SectionsOf(size_t key_count) {
  // Map nodes stay put on insertion, so references returned earlier survive when another size is
  // added.
  static std::map<size_t, std::vector<SectionData>> made;
  auto found = made.find(key_count);
  if (found == made.end()) {
    found = made.emplace(key_count, MakeSections(key_count)).first;
  }
  return found->second;
}

const SavedCfg& SavedCfgOf(size_t key_count) {
  static std::map<size_t, SavedCfg> saved;
  auto found = saved.find(key_count);
  if (found != saved.end()) return found->second;

  std::unique_ptr<morvalt::Config> cfg =
      morvalt_test::BuildCfg({"Benchmark configuration", SectionsOf(key_count)},
                             ScratchPath("cfg-" + std::to_string(key_count)));
  SavedCfg result;
  result.path = cfg->path;
  result.text = morvalt::BuildBodyText(*cfg);
  std::string image;
  morvalt::Status status = morvalt::EncodeCfgFile(*cfg, &image);
  // Writes only if encoding succeeded; the check below then covers both steps.
  if (status.ok()) status = morvalt::ReplaceFileContents(result.path, image);
  if (!status.ok()) {
    std::fprintf(stderr, "cannot write %s: %s\n", result.path.c_str(),
                 status.message().c_str());
    std::exit(1);
  }
  result.file_size = image.size();
  return saved.emplace(key_count, std::move(result)).first->second;
}

std::string ScratchPath(const std::string& stem) {
  return RunFolder() + "/" + stem + ".cfg";
}

}  // namespace morvalt_bench
