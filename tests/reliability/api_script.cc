// The script runner: decodes one call at a time, makes it on the library and
// on the model, compares the results, then compares every open
// configuration's records and the walk positions they stand for.

#include "reliability/api_script.h"

#include <morvalt.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "reliability/api_model.h"
#include "reliability/cfg_state.h"
#include "store/registry.h"

namespace morvalt_test {
namespace {

namespace fs = std::filesystem;
using CfgId = ApiModel::CfgId;

// Turns a string of bytes into library calls whose answers must agree with an in-memory model.
// RunApiScript clears the ground and hands the bytes to a Runner, whose Step reads an operation
// and its arguments through Reader, TextArg, PickHandle and PickPosition. CompareRecords runs
// after each step that agreed and also notes which position belongs to which record, which the
// walk checks of later steps rely on. The first mismatch stops the run and becomes the returned
// text; an empty text means agreement. Open configurations belong to the whole process, so runs
// must not overlap. A run makes at most 256 calls and leaves further bytes unread.
constexpr int kMaxSteps = 256;

// Texts with letters of both cases, letters of Windows-1252, bytes that only
// look like letters, and texts holding the closing tag of each element.
const char* const kNames[] = {
    "S",
    "s",
    "Sec",
    "sEC",
    "\xC4x",
    "\xE4X",
    "\x8A",
    "\x9A",
    "\xD7",
    "\xF7",
    "\xDF",
    "\xFF",
    "",
    "K",
    "k",
    "key",
    "KEY",
    "\x9F",
    "a</sec:nam>b",
    "a</key:nam>b",
    "<sec:nam>",
};
// The number-like texts probe the integer reading at its edges: "2147483648" is one past the
// largest 32-bit value and must read as 2147483647, while " 12" and "+42" must read as 12 and 42.
const char* const kValues[] = {
    "",    "0",           "-0",          "42",         "+42",
    "007", " 12",         "-2147483648", "2147483647", "2147483648",
    "abc", "x</key:val>", "<key:val>",   "</sec:nam>", "\x80\xFF",
};
const char* const kMemos[] = {
    "",          "m",          "M", "x</cfg:mem>", "x</sec:mem>", "x</key:mem>",
    "<cfg:mem>", "</key:val>",
};
// The 32-bit limits, their neighbours just outside, and the limits of long itself, to exercise
// values that an integer reading has to saturate.
const long kLongs[] = {
    0,
    1,
    -1,
    42,
    INT32_MAX,
    INT32_MIN,
    INT32_MAX + 1L,
    INT32_MIN - 1L,
    LONG_MAX,
    LONG_MIN,
};

// Bytes deflate cannot shrink, never zero, the same every run.
std::string Noise(size_t size) {
  std::string out;
  // A fixed seed keeps the lengths noted in Passwords() true from run to run; another seed or
  // generator would need them measured again.
  uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of a generator with a power-of-two modulus repeat
    // after short periods, which would let deflate shrink the text.
    char c = static_cast<char>(state >> 24);
    // A zero would end the text early once it is passed as a C string. Skipping it costs only
    // another turn of the loop, so the result still has exactly `size` bytes.
    if (c != 0) out += c;
  }
  return out;
}

// The long entries sit on both sides of the two storage limits: 300 bytes is over the length limit
// though it compresses well, 255 is just within it, and the two noise texts fall on either side of
// the 256-byte compressed limit.
const std::vector<std::string>& Passwords() {
  static const std::vector<std::string> passwords = {
      "", "pw", "PW", "\xE4", std::string(300, 'a'), std::string(255, 'a'),
      // 245 incompressible bytes compress to exactly 256; 246 to 257.
      Noise(245), Noise(246)};
  return passwords;
}

// One way to write a path, paired with the file it reaches. Entries with equal `file` are separate
// configurations over one file.
struct Spelling {
  const char* name;
  int file;  // ApiModel::kNone: its folder does not exist
};
// The first two entries reach file 0 by different spellings, which is what exercises merging
// between configurations. "F0.cfg" counts as a file of its own, so the table relies on a file
// system that tells letter case apart.
const Spelling kSpellings[] = {
    {"f0.cfg", 0},
    {"./f0.cfg", 0},
    {"F0.cfg", 1},
    {"f1.cfg", 2},
    {"no-such-folder/f.cfg", ApiModel::kNone},
};
// Indexed by Spelling::file, so the order must match the numbers in kSpellings. CheckFiles walks
// these by a fixed count of 3, which has to change along with the table.
const char* const kFileNames[] = {"f0.cfg", "F0.cfg", "f1.cfg"};

// Takes the array by reference, so passing a plain pointer fails to compile instead of giving a
// wrong length.
template <typename T, size_t N>
constexpr size_t Count(const T (&)[N]) {
  return N;
}

// Hands out the script byte by byte without owning it, so the buffer must outlive the reader.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // Past the end it gives 0 for good, so a script cut off in the middle of a call still decodes to
  // a complete one, with the first choice for each argument still to be read.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to 6 bytes from the script itself, zeros turned into 'z'.
  std::string Raw() {
    std::string out;
    // The first byte modulo 7 is the length. Bytes 9, 0, 65 give length 2 and the text "zA"; the
    // zero is replaced because it would cut the C string short.
    for (int n = Byte() % 7; n > 0; --n) {
      char c = static_cast<char>(Byte());
      out += c != 0 ? c : 'z';
    }
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A text argument: one of `choices`, a null pointer, or raw bytes.
class TextArg {
 public:
  template <size_t N>
  TextArg(Reader& in, const char* const (&choices)[N]) {
    // Two picks are added to the table: N leaves the argument null and N + 1 reads raw bytes. With
    // the 21 entries of kNames, byte 21 means null, byte 22 raw text, and byte 23 wraps round to
    // "S".
    const size_t pick = in.Byte() % (N + 2);
    if (pick < N) {
      text_ = choices[pick];
      null_ = false;
    } else if (pick == N + 1) {
      text_ = in.Raw();
      null_ = false;
    }
  }
  explicit TextArg(Reader& in) {  // a password
    const std::vector<std::string>& choices = Passwords();
    const size_t pick = in.Byte() % (choices.size() + 2);
    if (pick < choices.size()) {
      text_ = choices[pick];
      null_ = false;
    } else if (pick == choices.size() + 1) {
      text_ = in.Raw();
      null_ = false;
    }
  }
  // The pointer is good only while this object lives. Step keeps each argument in a local, so the
  // library and the model are given the same text.
  const char* get() const { return null_ ? nullptr : text_.c_str(); }
  std::string Show() const {
    if (null_) return "null";
    std::string shown = "\"";
    // Going through unsigned char keeps a byte such as 0xE4 from being sign-extended, so it prints
    // as \xe4 and fits the small buffer.
    for (unsigned char c : text_.substr(0, 24)) {
      if (c >= 0x20 && c < 0x7F) {
        shown += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        shown += hex;
      }
    }
    return shown + (text_.size() > 24 ? "...\"" : "\"");
  }

 private:
  std::string text_;
  bool null_ = true;
};

// Drives the library and a fresh model together for one script. The model starts with nothing open
// and no files, so the library and the directory must be in that state too when a Runner is made.
class Runner {
 public:
  // `last_handle`: the largest handle the library has given so far.
  Runner(const std::string& dir, unsigned long last_handle)
      : dir_(dir), max_handle_(last_handle) {}

  std::string Run(const uint8_t* data, size_t size) {
    Reader in(data, size);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
      call_.clear();
      Step(in);
      // Skipped once the step itself has failed, so the message stays on the call that first
      // differed.
      if (error_.empty()) CompareRecords();
      if (!error_.empty()) {
        return "step " + std::to_string(step) + ": " + call_ + ": " + error_;
      }
    }
    call_ = "final check";
    // Files are checked here as well as on request, so a script without a kCheckFiles step still
    // has its saves compared with the model's.
    CheckFiles();
    return error_.empty() ? "" : call_ + ": " + error_;
  }

 private:
  void Fail(const std::string& what) {
    // Keeps the first failure only. Checks go on after an Expect fails, and later ones are often
    // just consequences of it.
    if (error_.empty()) error_ = what;
  }
  void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
  }

  std::string Path(const char* spelling) const { return dir_ + "/" + spelling; }

  // A handle argument: one the library gave (live or closed), 0, 1, or one
  // it has not given yet.
  unsigned long PickHandle(Reader& in, CfgId* cfg) {
    // With handles 5 and 9 given and 9 the largest, the byte modulo 5 picks 5, 9, 0, 1 or 10. The
    // last three are in no map and reach the model as kNone.
    const size_t pick = in.Byte() % (handles_.size() + 3);
    unsigned long handle;
    if (pick < handles_.size()) {
      handle = handles_[pick];
    } else {
      handle = pick == handles_.size()       ? 0
               : pick == handles_.size() + 1 ? 1
                                             : max_handle_ + 1;
    }
    auto found = cfg_of_.find(handle);
    *cfg = found == cfg_of_.end() ? ApiModel::kNone : found->second;
    call_ += "h" + std::to_string(handle);
    return handle;
  }

  // A position argument: one the library gave, null, or a made-up value far
  // beyond any position it hands out.
  __POSITION* PickPosition(Reader& in) {
    // At most 64 positions are kept, so the modulo never exceeds 66 and one byte can reach each of
    // them.
    const size_t pick = in.Byte() % (positions_.size() + 2);
    if (pick < positions_.size()) return positions_[pick];
    if (pick == positions_.size()) return nullptr;
    return reinterpret_cast<__POSITION*>((uintptr_t{1} << 52) + in.Byte());
  }

  RecordId IdOf(__POSITION* position) const {
    auto found = id_of_.find(reinterpret_cast<uintptr_t>(position));
    // All ones stands for a position that no record has. Model ids count up from 1, and 0 is
    // already taken for the null position, so neither could serve here.
    return found == id_of_.end() ? ~RecordId{0} : found->second;
  }
  __POSITION* PositionOf(RecordId id) const {
    auto found = token_of_.find(id);
    // An unknown id gives null. Each record in an open configuration was mapped by CompareRecords
    // after the step that brought it in, so the walk checks find their ids here.
    return found == token_of_.end()
               ? nullptr
               : reinterpret_cast<__POSITION*>(found->second);
  }
  void Remember(__POSITION* position) {
    if (position != nullptr && positions_.size() < 64) {
      positions_.push_back(position);
    }
  }
  // A position must stand for one record for good, and a record keep its
  // position.
  void Map(morvalt::PositionToken token, RecordId id) {
    // Both directions are checked. If position 7 was seen with record 3, then 7 with record 4
    // fails the first test and 8 with record 3 the second. Entries are not dropped when a record
    // is erased, so handing its position to a new record is caught too.
    auto by_token = id_of_.find(token);
    auto by_id = token_of_.find(id);
    if (by_token != id_of_.end() && by_token->second != id) {
      Fail("position " + std::to_string(token) + " given to a second record");
    } else if (by_id != token_of_.end() && by_id->second != token) {
      Fail("a record's position changed");
    } else {
      id_of_[token] = id;
      token_of_[id] = token;
    }
  }

  void CompareRecords() {
    // Catches a configuration that the library holds open under a handle it never gave to the
    // runner, which the loop below would not visit.
    Expect(static_cast<int>(morvalt::OpenCfgCount()) == model_.LiveCount(),
           "open configurations: library " +
               std::to_string(morvalt::OpenCfgCount()) + ", model " +
               std::to_string(model_.LiveCount()));
    for (unsigned long handle : handles_) {
      const CfgId cfg = cfg_of_[handle];
      morvalt::Config* real = morvalt::LookupCfg(handle);
      if ((real != nullptr) != model_.Live(cfg)) {
        Fail("handle " + std::to_string(handle) + " valid in only one");
        return;
      }
      // Closed on both sides, so there are no records to compare.
      if (real == nullptr) continue;
      const ModelRecords& expected = model_.Records(cfg);
      // This must come before the walk below. That walk advances the library's iterators by the
      // model's counts alone, and would run past the end if the two lists differed in length.
      if (Describe(*real) != Describe(expected)) {
        Fail("records of handle " + std::to_string(handle) + ":\nlibrary\n" +
             Describe(*real) + "model\n" + Describe(expected));
        return;
      }
      // Compared on its own because the model's description is made from the records, which carry
      // no count.
      Expect(real->ref_count == model_.RefCount(cfg), "reference count");
      auto section = real->sections.begin();
      // Equal texts put both lists in the same order, so the n-th section or key on one side is
      // the same record as the n-th on the other.
      for (const ModelSection& s : expected.sections) {
        Map(section->position, s.id);
        auto key = section->keys.begin();
        for (const ModelKey& k : s.keys) Map((key++)->position, k.id);
        ++section;
      }
    }
  }

  void CheckFiles() {
    for (int file = 0; file < 3; ++file) {
      const std::string path = Path(kFileNames[file]);
      std::optional<ModelRecords> expected = model_.Disk(file);
      // The model has seen no write to this file, so even an empty one on disk is a mismatch.
      if (!expected) {
        Expect(!fs::exists(path),
               std::string(kFileNames[file]) + " exists but was never created");
        continue;
      }
      std::string state;
      // Loads from disk with the password the model holds for the file's last write, not through
      // an open configuration, so it checks what was really saved.
      morvalt::Status status = LoadCfgFile(path, expected->password, &state);
      if (!status.ok()) {
        Fail(std::string(kFileNames[file]) +
             " does not open: " + status.message());
      } else if (state != Describe(*expected)) {
        Fail(std::string(kFileNames[file]) + " holds\n" + state + "model\n" +
             Describe(*expected));
      }
    }
    Expect(TemporaryFiles(dir_).empty(), "a temporary file was left");
  }

  // Arguments are declared one after another and not read inside a call's argument list, since C++
  // leaves that order open and the same bytes could then decode differently. Calls that return
  // nothing are judged by CompareRecords after the step.
  void Step(Reader& in) {
    const auto op =
        static_cast<ScriptOp>(in.Byte() % static_cast<int>(ScriptOp::kCount));
    CfgId cfg = ApiModel::kNone;
    switch (op) {
      case ScriptOp::kOpen: {
        const Spelling& spelling = kSpellings[in.Byte() % Count(kSpellings)];
        TextArg password(in);
        call_ = std::string("cfgOpenFile(") + spelling.name + ", " +
                password.Show() + ")";
        const unsigned long handle =
            cfgOpenFile(Path(spelling.name).c_str(), password.get());
        const ApiModel::OpenResult expected =
            model_.Open(spelling.name, spelling.file, password.get());
        switch (expected.outcome) {
          case ApiModel::OpenOutcome::kCannotOpen:
            Expect(handle == 0, "gave " + std::to_string(handle) + ", not 0");
            break;
          case ApiModel::OpenOutcome::kWrongPassword:
            Expect(handle == 1, "gave " + std::to_string(handle) + ", not 1");
            break;
          case ApiModel::OpenOutcome::kShared:
            Expect(
                cfg_of_.count(handle) != 0 && cfg_of_[handle] == expected.cfg,
                "gave " + std::to_string(handle) +
                    ", not the open configuration's handle");
            break;
          default:
            // The second test matters while the largest handle is still 0: a handle of 1 would
            // pass the first, yet 1 is the answer for a wrong password.
            if (handle <= max_handle_ || handle <= 1) {
              Fail("gave " + std::to_string(handle) +
                   ", not a new handle above " + std::to_string(max_handle_));
              break;
            }
            max_handle_ = handle;
            handles_.push_back(handle);
            cfg_of_[handle] = expected.cfg;
        }
        break;
      }
      case ScriptOp::kOpenNullPath: {
        TextArg password(in);
        call_ = "cfgOpenFile(null, " + password.Show() + ")";
        // The model is not told, since this call must leave everything as it was; the comparison
        // after the step confirms that.
        Expect(cfgOpenFile(nullptr, password.get()) == 0, "not 0");
        break;
      }
      case ScriptOp::kClose: {
        call_ = "cfgClose(";
        const unsigned long handle = PickHandle(in, &cfg);
        call_ += ")";
        cfgClose(handle);
        model_.Close(cfg);
        break;
      }
      case ScriptOp::kCloseAll:
        call_ = "cfgCloseAll()";
        cfgCloseAll();
        model_.CloseAll();
        break;
      case ScriptOp::kSetValue: {
        call_ = "cfgSetValue(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames), value(in, kValues);
        // Bytes divisible by 3 give 0 and the rest give 1, so a flag of 1 comes up about twice as
        // often.
        const int flag = in.Byte() % 3 == 0 ? 0 : 1;
        call_ += ", " + section.Show() + ", " + key.Show() + ", " +
                 value.Show() + ", " + std::to_string(flag) + ")";
        const bool result =
            cfgSetValue(handle, section.get(), key.get(), value.get(), flag);
        Expect(result == model_.SetValue(cfg, section.get(), key.get(),
                                         value.get(), flag),
               "result " + std::to_string(result));
        break;
      }
      case ScriptOp::kSetLongValue: {
        call_ = "cfgSetValue(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames);
        const long value = kLongs[in.Byte() % Count(kLongs)];
        call_ += ", " + section.Show() + ", " + key.Show() + ", " +
                 std::to_string(value) + "L)";
        // The long argument selects a different overload from the text form above; the L in the
        // shown call tells the two apart in a failure message.
        const bool result =
            cfgSetValue(handle, section.get(), key.get(), value);
        Expect(
            result == model_.SetLongValue(cfg, section.get(), key.get(), value),
            "result " + std::to_string(result));
        break;
      }
      case ScriptOp::kGetValue: {
        call_ = "cfgGetValue(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames);
        // The type of the fallback selects the overload: text, int or long.
        const int form = in.Byte() % 3;
        call_ += ", " + section.Show() + ", " + key.Show() + ") form " +
                 std::to_string(form);
        std::optional<std::string> expected =
            model_.GetValue(cfg, section.get(), key.get());
        if (form == 0) {
          // Compared by address, so the library must hand back this very pointer. A stored value
          // that happens to read "fallback" cannot be mistaken for it.
          static const char kFallback[] = "fallback";
          const char* got =
              cfgGetValue(handle, section.get(), key.get(), kFallback);
          Expect(
              expected ? got != nullptr && *expected == got : got == kFallback,
              "text value differs");
        } else if (form == 1) {
          const int got = cfgGetValue(handle, section.get(), key.get(), -77);
          Expect(got == (expected ? ModelParseInteger(*expected) : -77),
                 "int value " + std::to_string(got));
        } else {
          const long got = cfgGetValue(handle, section.get(), key.get(), -77L);
          // The expected value is limited to 32 bits even here, so a stored "2147483648" must come
          // back as 2147483647 in a long as well.
          Expect(got == (expected ? ModelParseInteger(*expected) : -77L),
                 "long value " + std::to_string(got));
        }
        break;
      }
      case ScriptOp::kSetMemo: {
        const int which = in.Byte() % 3;
        call_ = which == 0   ? "cfgSetMemo("
                : which == 1 ? "cfgSetSectionMemo("
                             : "cfgSetKeyMemo(";
        const unsigned long handle = PickHandle(in, &cfg);
        // All three texts are read whichever form was picked, so the choice of form does not shift
        // the meaning of the bytes after it.
        TextArg section(in, kNames), key(in, kNames), memo(in, kMemos);
        if (which == 0) {
          call_ += ", " + memo.Show() + ")";
          cfgSetMemo(handle, memo.get());
          model_.SetMemo(cfg, memo.get());
        } else if (which == 1) {
          call_ += ", " + section.Show() + ", " + memo.Show() + ")";
          cfgSetSectionMemo(handle, section.get(), memo.get());
          model_.SetSectionMemo(cfg, section.get(), memo.get());
        } else {
          call_ += ", " + section.Show() + ", " + key.Show() + ", " +
                   memo.Show() + ")";
          cfgSetKeyMemo(handle, section.get(), key.get(), memo.get());
          model_.SetKeyMemo(cfg, section.get(), key.get(), memo.get());
        }
        break;
      }
      case ScriptOp::kGetMemo: {
        const int which = in.Byte() % 3;
        call_ = which == 0   ? "cfgGetMemo("
                : which == 1 ? "cfgGetSectionMemo("
                             : "cfgGetKeyMemo(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames);
        call_ += ", " + section.Show() + ", " + key.Show() + ")";
        const char* got;
        std::optional<std::string> expected;
        if (which == 0) {
          got = cfgGetMemo(handle);
          expected = model_.GetMemo(cfg);
        } else if (which == 1) {
          got = cfgGetSectionMemo(handle, section.get());
          expected = model_.GetSectionMemo(cfg, section.get());
        } else {
          got = cfgGetKeyMemo(handle, section.get(), key.get());
          expected = model_.GetKeyMemo(cfg, section.get(), key.get());
        }
        // Handle 0 is invalid, so cfgGetMemo(0) yields the static empty text. Comparing addresses
        // tells "no such memo" from a memo that exists and is empty, which has a value in
        // `expected` and is compared by content.
        Expect(expected ? got != nullptr && *expected == got
                        : got == cfgGetMemo(0),
               "memo differs");
        break;
      }
      case ScriptOp::kEraseKey: {
        call_ = "cfgEraseKey(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames);
        call_ += ", " + section.Show() + ", " + key.Show() + ")";
        const bool result = cfgEraseKey(handle, section.get(), key.get());
        Expect(result == model_.EraseKey(cfg, section.get(), key.get()),
               "result " + std::to_string(result));
        break;
      }
      case ScriptOp::kEraseSection: {
        call_ = "cfgEraseSection(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames);
        call_ += ", " + section.Show() + ")";
        const bool result = cfgEraseSection(handle, section.get());
        Expect(result == model_.EraseSection(cfg, section.get()),
               "result " + std::to_string(result));
        break;
      }
      case ScriptOp::kEditSectionName: {
        call_ = "cfgEditSectionName(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), name(in, kNames);
        call_ += ", " + section.Show() + ", " + name.Show() + ")";
        cfgEditSectionName(handle, section.get(), name.get());
        model_.EditSectionName(cfg, section.get(), name.get());
        break;
      }
      case ScriptOp::kEditKeyName: {
        call_ = "cfgEditKeyName(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames), key(in, kNames), name(in, kNames);
        call_ += ", " + section.Show() + ", " + key.Show() + ", " +
                 name.Show() + ")";
        cfgEditKeyName(handle, section.get(), key.get(), name.get());
        model_.EditKeyName(cfg, section.get(), key.get(), name.get());
        break;
      }
      case ScriptOp::kSetPassword: {
        call_ = "cfgSetPassword(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg password(in);
        call_ += ", " + password.Show() + ")";
        const bool result = cfgSetPassword(handle, password.get());
        Expect(result == model_.SetPassword(cfg, password.get()),
               "result " + std::to_string(result));
        break;
      }
      case ScriptOp::kFirstSection: {
        call_ = "cfgFindFirstSectionPosition(";
        const unsigned long handle = PickHandle(in, &cfg);
        call_ += ")";
        __POSITION* got = cfgFindFirstSectionPosition(handle);
        const RecordId expected = model_.FirstSection(cfg);
        // Id 0 means there is nothing to walk and must not go through PositionOf.
        Expect(got == (expected == 0 ? nullptr : PositionOf(expected)),
               "wrong position");
        Remember(got);
        break;
      }
      case ScriptOp::kNextSection: {
        call_ = "cfgFindNextSection(";
        const unsigned long handle = PickHandle(in, &cfg);
        __POSITION* const given = PickPosition(in);
        call_ +=
            ", " + std::to_string(reinterpret_cast<uintptr_t>(given)) + ")";
        // The call moves the position it is given, so a copy is passed and `given` stays available
        // for the model lookup.
        __POSITION* position = given;
        const char* got = cfgFindNextSection(handle, position);
        // Handled apart because this export answers a null position with the empty text but a
        // refused one with a null pointer.
        if (given == nullptr) {
          Expect(got == cfgGetMemo(0) && position == nullptr,
                 "null position not answered with the empty text");
          break;
        }
        const ApiModel::SectionStep expected =
            model_.NextSection(cfg, IdOf(given));
        if (!expected.valid) {
          Expect(got == nullptr && position == nullptr,
                 "refused position not answered with null, walk not ended");
          break;
        }
        Expect(got != nullptr && expected.name == got, "wrong name");
        Expect(position ==
                   (expected.next == 0 ? nullptr : PositionOf(expected.next)),
               "wrong next position");
        Remember(position);
        break;
      }
      case ScriptOp::kFirstKey: {
        call_ = "cfgFindFistKeyPosition(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames);
        call_ += ", " + section.Show() + ")";
        __POSITION* got = cfgFindFistKeyPosition(handle, section.get());
        const RecordId expected = model_.FirstKey(cfg, section.get());
        Expect(got == (expected == 0 ? nullptr : PositionOf(expected)),
               "wrong position");
        Remember(got);
        break;
      }
      case ScriptOp::kNextKey: {
        call_ = "cfgFindNextKey(";
        const unsigned long handle = PickHandle(in, &cfg);
        TextArg section(in, kNames);
        __POSITION* const given = PickPosition(in);
        call_ += ", " + section.Show() + ", " +
                 std::to_string(reinterpret_cast<uintptr_t>(given)) + ")";
        __POSITION* position = given;
        // Marker values show whether the call wrote its outputs: a refused walk must replace both
        // texts with the static empty one and leave the attribute at -9.
        static const char kUnset[] = "unset";
        const char* name = kUnset;
        const char* value = kUnset;
        int attribute = -9;
        cfgFindNextKey(handle, section.get(), position, name, value, attribute);
        // A null position is answered like any refused one here, unlike in cfgFindNextSection, so
        // the expected step is made by hand without asking the model.
        const ApiModel::KeyStep expected =
            given == nullptr ? ApiModel::KeyStep{false, "", "", 0, 0}
                             : model_.NextKey(cfg, section.get(), IdOf(given));
        if (!expected.valid) {
          Expect(name == cfgGetMemo(0) && value == cfgGetMemo(0) &&
                     attribute == -9 && position == nullptr,
                 "refused walk changed its outputs or did not end");
          break;
        }
        Expect(name != nullptr && expected.name == name, "wrong key name");
        Expect(value != nullptr && expected.value == value, "wrong value");
        Expect(attribute == expected.attribute, "wrong attribute");
        Expect(position ==
                   (expected.next == 0 ? nullptr : PositionOf(expected.next)),
               "wrong next position");
        Remember(position);
        break;
      }
      case ScriptOp::kCheckFiles:
        call_ = "check files";
        CheckFiles();
        break;
      // The modulo at the top keeps the operation below kCount, so no script byte leads here.
      case ScriptOp::kCount:
        break;
    }
  }

  const std::string dir_;
  ApiModel model_;
  std::vector<unsigned long> handles_;  // every handle given, in order
  // Entries stay after a close, so closed handles can still be picked and must be refused by both
  // sides.
  std::map<unsigned long, CfgId> cfg_of_;
  unsigned long max_handle_;
  // The first 64 non-null positions that walks returned, repeats included. Those of erased records
  // stay, so later steps can try stale positions.
  std::vector<__POSITION*> positions_;
  // This map and the next are inverses of each other, and only Map() writes them.
  std::map<uintptr_t, RecordId> id_of_;
  std::map<RecordId, uintptr_t> token_of_;
  std::string call_;
  std::string error_;
};

}  // namespace

std::string RunApiScript(const uint8_t* data, size_t size,
                         const std::string& dir) {
  // Configurations left open by earlier work would upset the first count comparison, because the
  // new model has none.
  cfgCloseAll();
  std::error_code ignored;
  // Everything in `dir` is deleted, so it must be a directory set aside for these runs. A leftover
  // file would count as one that was never created. The error code makes a missing directory an
  // empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
  // Handles only grow in a process; the runner needs to know the largest
  // given before it starts.
  const unsigned long probe = cfgOpenFile((dir + "/probe.cfg").c_str(), "");
  // The probe has to be closed before the runner starts, or the library would have one more open
  // configuration than the model.
  cfgCloseAll();
  fs::remove(dir + "/probe.cfg", ignored);
  Runner runner(dir, probe);
  std::string result = runner.Run(data, size);
  cfgCloseAll();
  return result;
}

// Arguments are raw bytes in the order Step reads them, with no length stored, so one too few
// makes the call swallow the next operation's byte. Once a handle exists, kSetValue with {0, 0,
// 13, 3, 1} sets key "K" of section "S" to "42" with flag 1 on the first handle.
ScriptWriter& ScriptWriter::Op(ScriptOp op, std::vector<uint8_t> args) {
  bytes_.push_back(static_cast<uint8_t>(op));
  bytes_.insert(bytes_.end(), args.begin(), args.end());
  return *this;
}

}  // namespace morvalt_test
