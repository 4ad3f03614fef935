// Runs a sequence of export calls decoded from bytes against the library and
// against ApiModel side by side, and reports the first call whose result,
// records, positions, handles or file differ. The API fuzzer and its
// regression tests share it.

#ifndef MORVALT_TESTS_RELIABILITY_API_SCRIPT_H_
#define MORVALT_TESTS_RELIABILITY_API_SCRIPT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvalt_test {

// The calls a script can make; each takes its arguments from the bytes
// after it.
enum class ScriptOp : uint8_t {
  kOpen,
  kOpenNullPath,
  kClose,
  kCloseAll,
  kSetValue,
  kSetLongValue,
  kGetValue,
  kSetMemo,
  kGetMemo,
  kEraseKey,
  kEraseSection,
  kEditSectionName,
  kEditKeyName,
  kSetPassword,
  kFirstSection,
  kNextSection,
  kFirstKey,
  kNextKey,
  kCheckFiles,
  kCount,
};

// Runs the script in `dir`, which must exist and is emptied first; closes
// every configuration before and after. Returns "" when library and model
// agreed throughout, else the step, the call and the difference.
std::string RunApiScript(const uint8_t* data, size_t size,
                         const std::string& dir);

// Builds script bytes: an op followed by its argument bytes, which pick
// names, values and handles from the script's fixed choices by index.
class ScriptWriter {
 public:
  ScriptWriter& Op(ScriptOp op, std::vector<uint8_t> args = {});
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_API_SCRIPT_H_
