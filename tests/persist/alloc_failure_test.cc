// An allocation failure inside an export, at each allocation the export makes
// in turn until it makes no more: the export gives its failure result, the
// records and the file are as before the call or wholly changed, the
// configuration goes on working, and nothing leaks (LeakSanitizer, in the
// sanitize build). The global operator new is replaced here to fail the nth
// allocation of the calling thread; zlib's memory comes through it as well.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "morvalt.h"
#include "persist/header.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// While counting, the allocation numbered fail_at (from 1) throws.
thread_local bool t_counting = false;
thread_local long t_count = 0;
thread_local long t_fail_at = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (t_counting && ++t_count == t_fail_at) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The other forms go through the one above, so that every allocation is
// seen (zlib's memory comes from the nothrow form) and none is freed by an
// allocator that did not make it (the sanitizers replace each form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace morvalt_test {
namespace {

// Fails the nth allocation of this thread during its life.
class FailingAllocation {
 public:
  explicit FailingAllocation(long nth) {
    t_count = 0;
    t_fail_at = nth;
    t_counting = true;
  }
  ~FailingAllocation() { t_counting = false; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the nth allocation came (and failed).
  bool Failed() const { return t_count >= t_fail_at; }
};

// Under valgrind (without its option to keep a program's own operator new)
// the replacement above is not called, and nothing can be failed.
bool OperatorNewIsOurs() {
  FailingAllocation fail(1);
  try {
    // A call of the function itself: an optimiser may drop a new-expression
    // whose result is only deleted, but not this.
    ::operator delete(::operator new(sizeof(int)));
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

// The files the cases start from.
enum class Seed { kNone, kSmall, kWithPassword, kIndexed };

constexpr char kPassword[] = "secret";

// Made through the exports, with nothing failing.
std::string SeedBytes(Seed seed) {
  if (seed == Seed::kNone) return "";
  TempDir dir;
  const std::string path = dir.File("seed.cfg");
  unsigned long h =
      cfgOpenFile(path.c_str(), seed == Seed::kWithPassword ? kPassword : "");
  if (seed == Seed::kIndexed) {
    // Lists long enough to be indexed, with namesakes.
    char name[8];
    for (int i = 0; i < 20; ++i) {
      std::snprintf(name, sizeof name, "s%02d", i);
      cfgSetValue(h, name, "key", name, 0);
      std::snprintf(name, sizeof name, "k%02d", i);
      cfgSetValue(h, "many", name, "v", 0);
    }
    cfgSetValue(h, "S05", "other", "namesake", 0);
  } else {
    cfgSetMemo(h, "file memo");
    cfgSetValue(h, "alpha", "one", 1L);
    cfgSetValue(h, "alpha", "two", "text", 0);
    cfgSetSectionMemo(h, "alpha", "section memo");
    cfgSetKeyMemo(h, "alpha", "two", "key memo");
    cfgSetValue(h, "beta", "x", "y", 0);
    cfgSetValue(h, "gamma", "z", "", 0);
  }
  cfgCloseAll();
  return ReadBytes(path);
}

// Everything the host and the registry can tell of the configuration open
// at `path`: references, the walk, and every walked record looked up by
// name (which shows a name index that lost a record).
std::string Describe(const std::string& path) {
  std::string d =
      "open configurations " + std::to_string(morvalt::OpenCfgCount()) + "\n";
  morvalt::Config* cfg = morvalt::FindOpenCfg(path);
  if (cfg == nullptr) return d + "path not open\n";
  const unsigned long h = cfg->handle;
  d += "references " + std::to_string(cfg->ref_count) + "\n" + Dump(h);
  for (const std::string& section : SectionNames(h)) {
    for (const KeyEntry& key : Keys(h, section.c_str())) {
      d += "lookup " + section + "/" + key.name + " = " +
           cfgGetValue(h, section.c_str(), key.name.c_str(), "(missing)") +
           "\n";
    }
  }
  return d;
}

std::string FileState(const std::string& path) {
  return Exists(path) ? ReadBytes(path) : std::string("(no file)");
}

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

std::string Opened(unsigned long handle) {
  return handle > 1 ? "opened" : std::to_string(handle);
}

std::string Saved(bool result) { return result ? "true" : "false"; }

// Whether the case's call gets a handle opened before it (0 otherwise).
enum class Handle { kNone, kOpened };
// Whether the position table is built before the call.
enum class Positions { kUnbuilt, kBuilt };
// What a failed call must leave: an open must leave no reference behind.
enum class Leaves { kAnything, kNoReference };

struct Case {
  const char* name;
  Seed seed;
  Handle handle;
  Positions positions;
  // The call, given the handle (0 when not opened first) and the path; its
  // result as text.
  std::function<std::string(unsigned long, const std::string&)> call;
  const char* failure;  // the result that reports a failure
  Leaves leaves;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const char* const kNoResult = "";

std::string Set(unsigned long h, const char* s, const char* k, const char* v) {
  return Saved(cfgSetValue(h, s, k, v, 0));
}

std::vector<Case> Cases() {
  using S = const std::string&;
  const std::string long_value(5000, 'L');
  return {
      {"OpenNewPath", Seed::kNone, Handle::kNone, Positions::kUnbuilt,
       [](unsigned long, S path) {
         return Opened(cfgOpenFile(path.c_str(), ""));
       },
       "0", Leaves::kNoReference},
      {"OpenFile", Seed::kSmall, Handle::kNone, Positions::kUnbuilt,
       [](unsigned long, S path) {
         return Opened(cfgOpenFile(path.c_str(), ""));
       },
       "0", Leaves::kNoReference},
      {"OpenFileWithPassword", Seed::kWithPassword, Handle::kNone,
       Positions::kUnbuilt,
       [](unsigned long, S path) {
         return Opened(cfgOpenFile(path.c_str(), kPassword));
       },
       "0", Leaves::kNoReference},
      {"OpenIndexedFile", Seed::kIndexed, Handle::kNone, Positions::kUnbuilt,
       [](unsigned long, S path) {
         return Opened(cfgOpenFile(path.c_str(), ""));
       },
       "0", Leaves::kNoReference},
      {"OpenFileOpenAlready", Seed::kSmall, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long, S path) {
         return Opened(cfgOpenFile(path.c_str(), ""));
       },
       "0", Leaves::kNoReference},
      {"SetNewKey", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Set(h, "alpha", "three", "3"); },
       "false", Leaves::kAnything},
      {"SetKeyOfNewSection", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Set(h, "delta", "k", "v"); }, "false",
       Leaves::kAnything},
      {"SetKeyOfNewSectionWalked", Seed::kSmall, Handle::kOpened,
       Positions::kBuilt,
       [](unsigned long h, S) { return Set(h, "delta", "k", "v"); }, "false",
       Leaves::kAnything},
      {"SetExistingKey", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Set(h, "alpha", "two", "changed"); },
       "false", Leaves::kAnything},
      {"SetInOtherLetterCase", Seed::kSmall, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) { return Set(h, "ALPHA", "TWO", "v2"); }, "false",
       Leaves::kAnything},
      {"SetLongValue", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [long_value](unsigned long h, S) {
         return Set(h, "beta", "x", long_value.c_str());
       },
       "false", Leaves::kAnything},
      {"SetInteger", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         return Saved(cfgSetValue(h, "beta", "n", 42L));
       },
       "false", Leaves::kAnything},
      {"SetInIndexedLists", Seed::kIndexed, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) { return Set(h, "many", "new", "v"); }, "false",
       Leaves::kAnything},
      {"SetInNewSectionOfIndexedList", Seed::kIndexed, Handle::kOpened,
       Positions::kBuilt,
       [](unsigned long h, S) { return Set(h, "s99", "k", "v"); }, "false",
       Leaves::kAnything},
      {"SetFileMemo", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgSetMemo(h, "another file memo");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"SetSectionMemo", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgSetSectionMemo(h, "beta", "another section memo");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"SetKeyMemo", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgSetKeyMemo(h, "alpha", "one", "another key memo");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"EraseKey", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgEraseKey(h, "alpha", "two")); },
       "false", Leaves::kAnything},
      {"EraseKeyWalked", Seed::kSmall, Handle::kOpened, Positions::kBuilt,
       [](unsigned long h, S) { return Saved(cfgEraseKey(h, "alpha", "one")); },
       "false", Leaves::kAnything},
      {"EraseSection", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgEraseSection(h, "alpha")); },
       "false", Leaves::kAnything},
      {"EraseMissingSection", Seed::kSmall, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgEraseSection(h, "omega")); },
       "false", Leaves::kAnything},
      {"EraseInIndexedLists", Seed::kIndexed, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgEraseKey(h, "many", "k07")); },
       "false", Leaves::kAnything},
      {"RenameSection", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgEditSectionName(h, "beta", "a much longer name for beta");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"RenameKey", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgEditKeyName(h, "alpha", "one", "a much longer name for one");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"RenameSectionToNamesake", Seed::kIndexed, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgEditSectionName(h, "s03", "s05");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"RenameKeyInIndexedList", Seed::kIndexed, Handle::kOpened,
       Positions::kBuilt,
       [](unsigned long h, S) {
         cfgEditKeyName(h, "many", "k02", "a much longer name for k02");
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"SetPassword", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgSetPassword(h, "new one")); },
       "false", Leaves::kAnything},
      {"ClearPassword", Seed::kWithPassword, Handle::kOpened,
       Positions::kUnbuilt,
       [](unsigned long h, S) { return Saved(cfgSetPassword(h, "")); }, "false",
       Leaves::kAnything},
      // A walk in list order needs no table; a position taken up again
      // after the walk moved on builds it.
      {"WalkSections", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         __POSITION* at = cfgFindFirstSectionPosition(h);
         __POSITION* ahead = at;
         cfgFindNextSection(h, ahead);
         std::string walked = Text(cfgFindNextSection(h, at));
         return walked + "," + Text(cfgFindNextSection(h, at));
       },
       "(null),", Leaves::kAnything},
      {"WalkKeys", Seed::kIndexed, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         __POSITION* at = cfgFindFistKeyPosition(h, "many");
         __POSITION* ahead = at;
         const char* name = nullptr;
         const char* value = nullptr;
         int attribute = 0;
         cfgFindNextKey(h, "many", ahead, name, value, attribute);
         cfgFindNextKey(h, "many", at, name, value, attribute);
         return std::string(name) + "=" + value;
       },
       "=", Leaves::kAnything},
      {"Close", Seed::kSmall, Handle::kOpened, Positions::kUnbuilt,
       [](unsigned long h, S) {
         cfgClose(h);
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
      {"CloseAll", Seed::kIndexed, Handle::kOpened, Positions::kBuilt,
       [](unsigned long, S) {
         cfgCloseAll();
         return kNoResult;
       },
       kNoResult, Leaves::kAnything},
  };
}

class AllocationFailureTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!OperatorNewIsOurs()) {
      GTEST_SKIP() << "operator new is not this binary's (valgrind replaces "
                      "it unless run with "
                      "--soname-synonyms=somalloc=nouserintercepts)";
    }
    path_ = dir_.File("case.cfg");
    seed_ = SeedBytes(GetParam().seed);
  }
  void TearDown() override { cfgCloseAll(); }

  // The case's starting point, made again for every attempt.
  unsigned long Start() {
    cfgCloseAll();
    std::remove(path_.c_str());
    if (GetParam().seed != Seed::kNone) WriteBytes(path_, seed_);
    unsigned long h = 0;
    if (GetParam().handle == Handle::kOpened) {
      h = cfgOpenFile(path_.c_str(), Password());
      EXPECT_GT(h, 1u);
      if (GetParam().positions == Positions::kBuilt) BuildPositions(h);
    }
    return h;
  }

  // A walk in list order leaves the table unbuilt; the first position taken
  // up again once the walk has moved on builds it.
  static void BuildPositions(unsigned long h) {
    __POSITION* first = cfgFindFirstSectionPosition(h);
    __POSITION* ahead = first;
    cfgFindNextSection(h, ahead);
    EXPECT_NE(cfgFindNextSection(h, first), nullptr);
  }

  const char* Password() const {
    return GetParam().seed == Seed::kWithPassword ? kPassword : "";
  }

  // After a failed call: the configuration still saves, and what it saves
  // reads back as what it holds.
  void ExpectStillWorks() {
    morvalt::Config* cfg = morvalt::FindOpenCfg(path_);
    if (cfg == nullptr) return;
    const unsigned long h = cfg->handle;
    const std::string password = cfg->password;
    ASSERT_TRUE(cfgEraseSection(h, "no such section"))
        << "a change after the failure cannot save";
    const std::string held = Dump(h);
    cfgCloseAll();
    const unsigned long reopened = cfgOpenFile(path_.c_str(), password.c_str());
    ASSERT_GT(reopened, 1u);
    EXPECT_EQ(Dump(reopened), held) << "the file saved is not the records";
  }

  TempDir dir_;
  std::string path_;
  std::string seed_;
};

TEST_P(AllocationFailureTest, EachAllocationFailsInTurn) {
  const Case& c = GetParam();
  // The two allowed states, from a call where nothing fails.
  unsigned long h = Start();
  const std::string records_before = Describe(path_);
  const std::string file_before = FileState(path_);
  const std::string success = c.call(h, path_);
  const std::string records_after = Describe(path_);
  const std::string file_after = FileState(path_);

  long failures = 0;
  for (long nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the call never stops allocating";
    h = Start();
    std::string result;
    bool failed;
    {
      FailingAllocation fail(nth);
      result = c.call(h, path_);
      failed = fail.Failed();
    }
    SCOPED_TRACE("allocation " + std::to_string(nth) + " failed");
    const std::string records = Describe(path_);
    const std::string file = FileState(path_);
    // A call without a result shows success only by what it changed.
    if (!failed || (result == success && success != c.failure)) {
      // The call made all its allocations, or came through without the
      // one that failed: the change is whole.
      EXPECT_EQ(result, success);
      EXPECT_EQ(records, records_after);
      EXPECT_EQ(file, file_after);
      if (!failed) break;
    } else {
      ++failures;
      EXPECT_EQ(result, c.failure);
      if (c.leaves == Leaves::kNoReference) {
        EXPECT_EQ(records, records_before);
      } else if (records != records_before) {
        EXPECT_EQ(records, records_after) << "a change made in part";
      }
      if (file != file_before) {
        EXPECT_EQ(file, file_after) << "a file that is neither state";
      }
      for (const std::string& name : dir_.Names()) {
        EXPECT_EQ(name, "case.cfg") << "left in the folder";
      }
    }
    ExpectStillWorks();
    if (HasFailure()) break;  // one attempt's report is enough
  }
  // Each call under test allocates; Close does not, and says so.
  if (std::string(c.name).rfind("Close", 0) != 0) {
    EXPECT_GT(failures, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationFailureTest,
                         ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// --- An open that cannot fit in the address space.

// Under the sanitizers or valgrind, which reserve huge address ranges, a
// limit on the address space fails the process itself.
const char* WhyNoAddressLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "built with a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return "built with a sanitizer";
#endif
#endif
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
    return "running under valgrind";
  }
  return nullptr;
}

// The address space this process takes now (VmSize), in bytes.
size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// A valid file of `sections` empty sections: a text of 19 bytes a section,
// compressed by zlib piece by piece, so the test never holds the text.
std::string EmptySectionsFile(size_t sections) {
  static const char kSection[] = "<sec:nam></sec:nam>";
  static const char kMemo[] = "<cfg:mem></cfg:mem>";
  std::string piece;
  for (int i = 0; i < 65536; ++i) piece += kSection;
  const size_t per_piece = 65536;
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  std::string body;
  char out[1 << 16];
  size_t left = sections;
  auto feed = [&](const char* data, size_t size, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      deflate(&stream, flush);
      body.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(kMemo, sizeof kMemo - 1, Z_NO_FLUSH);
  while (left > 0) {
    const size_t now = std::min(left, per_piece);
    left -= now;
    feed(piece.data(), now * (sizeof kSection - 1),
         left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&stream);
  const size_t text = (sizeof kMemo - 1) + sections * (sizeof kSection - 1);
  unsigned char header[morvalt::kHeaderSize];
  morvalt::EncodeHeader(static_cast<uint32_t>(text),
                        static_cast<uint32_t>(body.size()), header);
  return std::string(reinterpret_cast<char*>(header), morvalt::kHeaderSize) +
         body;
}

TEST(AddressSpaceLimit, OpenThatCannotFitReturnsZeroAndTheHostGoesOn) {
  if (const char* why = WhyNoAddressLimit()) {
    GTEST_SKIP() << "no address-space limit: " << why;
  }
  TempDir dir;
  // 13 million sections: a text of 247 MB, a file of a few hundred KB.
  const std::string big = dir.File("big.cfg");
  WriteBytes(big, EmptySectionsFile(13000000));
  const std::string small = dir.File("small.cfg");
  {
    const unsigned long h = cfgOpenFile(small.c_str(), "");
    ASSERT_TRUE(cfgSetValue(h, "section", "key", "value", 0));
    cfgCloseAll();
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 192 MB beyond what the process holds: less than the text alone.
    const rlim_t limit = AddressSpaceInUse() + (rlim_t{192} << 20);
    const rlimit as{limit, limit};
    if (setrlimit(RLIMIT_AS, &as) != 0) _exit(10);
    if (cfgOpenFile(big.c_str(), "") != 0) _exit(11);
    const unsigned long h = cfgOpenFile(small.c_str(), "");
    if (h <= 1) _exit(12);
    if (std::string(cfgGetValue(h, "section", "key", "")) != "value") _exit(13);
    cfgCloseAll();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status))
      << "the child died of signal "
      << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no limit, 11: the big open succeeded, 12: the small open "
         "failed, 13: it read wrong";
}

}  // namespace
}  // namespace morvalt_test
