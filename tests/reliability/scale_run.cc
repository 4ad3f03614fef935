// Scale runs with their peak memory: 10 000 configurations open at once, one
// configuration of 1 000 000 keys, one value of 100 MB. Each run is a child
// process of its own, so getrusage's peak belongs to that run alone.
//
//   morvalt_scale [configs|keys|value] [--count N]

#include <morvalt.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "persist/header.h"
#include "support/file_bytes.h"
#include "support/format_files.h"

namespace {

namespace fs = std::filesystem;

// The figure is the process's high-water mark and does not fall when memory is freed, so a
// baseline has to be read before the work it is compared with.
double PeakMiB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Timing starts when an object is constructed, so where a Clock is declared decides what it
// measures. The steady clock keeps a change of the system time out of the result.
class Clock {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

// The text length a saved file's header states.
double TextBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file shorter than a header leaves zero bytes at the end here. If the header is refused, the
  // result is 0, so the size is printed as 0.0 and the run goes on.
  std::string header(morvalt::kHeaderSize, '\0');
  in.read(&header[0], static_cast<std::streamsize>(header.size()));
  morvalt::Header decoded;
  if (!morvalt::DecodeHeader(header, &decoded).ok()) return 0;
  return static_cast<double>(decoded.text_length);
}

int Fail(const char* what) {
  std::fprintf(stderr, "scale run failed: %s\n", what);
  return 1;
}

int OpenMany(const std::string& dir, long count) {
  const double baseline = PeakMiB();
  Clock clock;
  double text = 0, files = 0;
  std::vector<unsigned long> handles;
  for (long i = 0; i < count; ++i) {
    const std::string path = dir + "/c" + std::to_string(i) + ".cfg";
    const unsigned long h = cfgOpenFile(path.c_str(), "");
    // Usable handles are greater than 1; 0 and 1 both mean the open failed.
    if (h <= 1) return Fail("open");
    handles.push_back(h);
    // The long argument selects the integer overload, which the check below relies on when it
    // reads the index back as a long.
    if (!cfgSetValue(h, "Settings", "Index", i)) return Fail("set");
    if (!cfgSetValue(h, "Settings", "Name", path.c_str(), 0)) {
      return Fail("set");
    }
    // Both sizes are read from disk while the configuration is still open, which works because a
    // set has already saved the file. These reads fall within the time reported.
    text += TextBytes(path);
    files += static_cast<double>(fs::file_size(path));
  }
  const double opened = clock.Seconds();
  for (long i = 0; i < count; ++i) {  // every one is still open and answers
    // The default of -1 cannot equal an index, since they start at 0, so a missing key fails here
    // too.
    if (cfgGetValue(handles[i], "Settings", "Index", -1L) != i) {
      return Fail("get");
    }
  }
  cfgCloseAll();
  std::printf(
      "configs: %ld open at once (2 keys each), text %.1f MiB in all, files "
      "%.1f MiB; peak RSS %.1f MiB (%.1f before); %.1f s to create, fill and "
      "save them all\n",
      count, MiB(text), MiB(files), PeakMiB(), baseline, opened);
  return 0;
}

// The file is put together directly (a million sets would save a million
// times), in a process of its own so its memory is not counted.
int WriteKeysFile(const std::string& dir, long count) {
  const std::string path = dir + "/keys.cfg";
  {
    std::string text =
        "<cfg:mem></cfg:mem><sec:nam>Big</sec:nam><sec:mem></sec:mem>";
    for (long i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      // For i = 7 this adds key7 with the value 7. Attribute 1 marks it as an integer, and it
      // follows the value, as in a saved file.
      text += "<key:nam>key" + n + "</key:nam><key:val>" + n +
              "</key:val><key:att>1</key:att><key:mem></key:mem>";
    }
    morvalt_test::WriteBytes(path, morvalt_test::Version20File(text));
  }
  return 0;
}

// Expects keys.cfg to be there already, written by WriteKeysFile with the same count.
int ManyKeys(const std::string& dir, long count) {
  const std::string path = dir + "/keys.cfg";
  const double baseline = PeakMiB();
  Clock open_clock;
  const unsigned long h = cfgOpenFile(path.c_str(), "");
  if (h <= 1) return Fail("open");
  const double opened = open_clock.Seconds();
  const double after_open = PeakMiB();

  Clock walk_clock;
  long walked = 0;
  // The position is passed by reference: each call moves it on to the next key, and it becomes
  // null after the last one.
  __POSITION* at = cfgFindFistKeyPosition(h, "Big");
  while (at != nullptr) {
    const char* name;
    const char* value;
    int attribute;
    cfgFindNextKey(h, "Big", at, name, value, attribute);
    ++walked;
  }
  // This has to come before the set below, which adds one more key to the section.
  if (walked != count) return Fail("walk");
  const double walk = walk_clock.Seconds();

  Clock set_clock;
  if (!cfgSetValue(h, "Big", "added", "1", 0)) return Fail("set");
  const double set = set_clock.Seconds();
  Clock get_clock;
  // Keys are numbered from 0, so with 1000000 keys the last is key999999 and its value must be
  // 999999.
  const std::string last = "key" + std::to_string(count - 1);
  if (cfgGetValue(h, "Big", last.c_str(), -1) != count - 1) {
    return Fail("get");
  }
  const double get = get_clock.Seconds();
  cfgCloseAll();
  std::printf(
      "keys: %ld keys in one section, text %.1f MiB, file %.1f MiB; peak RSS "
      "%.1f MiB after the open, %.1f MiB after one set (%.1f before); open "
      "%.2f s, walk %.2f s, one set and save %.2f s, get of the last key "
      "%.4f s\n",
      count, MiB(TextBytes(path)),
      MiB(static_cast<double>(fs::file_size(path))), after_open, PeakMiB(),
      baseline, opened, walk, set, get);
  return 0;
}

// The count given to this step is a size in MiB: 100 becomes 100 << 20, or 104857600 bytes.
int BigValue(const std::string& dir, long mebibytes) {
  const std::string path = dir + "/value.cfg";
  // Letters from a generator: deflate shrinks them somewhat, as real text.
  std::string value(static_cast<size_t>(mebibytes) << 20, 'a');
  uint32_t state = 1;
  for (char& c : value) {
    // Unsigned arithmetic wraps, and the fixed start makes the same text in each run. The first
    // state is 1103527590; shifted right by 16 it is 16838, and 16838 % 26 is 16, giving 'q'.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  // Read after the value is built, so the baseline already includes it.
  const double baseline = PeakMiB();
  const unsigned long h = cfgOpenFile(path.c_str(), "pw");
  if (h <= 1) return Fail("open");
  Clock set_clock;
  if (!cfgSetValue(h, "Big", "value", value.c_str(), 0)) return Fail("set");
  const double set = set_clock.Seconds();
  cfgCloseAll();
  std::printf(
      "value: one value of %ld MiB set with a password, text %.1f MiB, file "
      "%.1f MiB; peak RSS %.1f MiB (%.1f before, the host's own copy); set and "
      "save %.1f s\n",
      mebibytes, MiB(TextBytes(path)),
      MiB(static_cast<double>(fs::file_size(path))), PeakMiB(), baseline, set);
  return 0;
}

// In a fresh process, so the peak is the open's alone.
int BigValueReopen(const std::string& dir, long mebibytes) {
  const std::string path = dir + "/value.cfg";
  const double baseline = PeakMiB();
  Clock open_clock;
  const unsigned long reopened = cfgOpenFile(path.c_str(), "pw");
  if (reopened <= 1) return Fail("reopen");
  const double opened = open_clock.Seconds();
  // Compares the length alone, not the letters. A missing value yields the empty default and
  // fails.
  if (std::strlen(cfgGetValue(reopened, "Big", "value", "")) !=
      static_cast<size_t>(mebibytes) << 20) {
    return Fail("value read back");
  }
  cfgCloseAll();
  std::printf(
      "value: the same file opened again; peak RSS %.1f MiB (%.1f before); "
      "open %.1f s\n",
      PeakMiB(), baseline, opened);
  return 0;
}

// Entries may share a name; choosing that name runs them all in table order, so a step that writes
// a file must stand before the one that opens it.
struct Run {
  const char* name;
  int (*step)(const std::string& dir, long count);
  long default_count;
};

// Each step runs in a child process of its own, in this order.
const Run kRuns[] = {
    {"configs", OpenMany, 10000},   {"keys", WriteKeysFile, 1000000},
    {"keys", ManyKeys, 1000000},    {"value", BigValue, 100},
    {"value", BigValueReopen, 100},
};

}  // namespace

int main(int argc, char** argv) {
  std::string which;
  long count = 0;
  for (int i = 1; i < argc; ++i) {
    // A --count with nothing after it is taken as a run name and ends as an unknown run. Text that
    // is not a number gives 0, which selects the default counts.
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      count = std::atol(argv[++i]);
    } else {
      which = argv[i];
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/morvalt-scale-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern holds the name of the new
  // directory.
  if (mkdtemp(&pattern[0]) == nullptr) return Fail("mkdtemp");
  int failed = 0;
  bool known = which.empty();
  for (const Run& run : kRuns) {
    if (!which.empty() && which != run.name) continue;
    known = true;
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int result =
          run.step(pattern, count > 0 ? count : run.default_count);
      std::fflush(stdout);
      // _exit skips the exit handlers and static destructors inherited from the parent. It does
      // not flush stdio either, hence the explicit flush before it.
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, for instance when memory runs out, counts as failed just like
    // one that returns nonzero.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = 1;
      break;  // a later step needs what this one made
    }
  }
  std::error_code ignored;
  // The error_code overload does not throw, so a failed cleanup leaves the exit status as the
  // steps set it.
  fs::remove_all(pattern, ignored);
  if (!known) return Fail("unknown run; use configs, keys or value");
  return failed;
}
