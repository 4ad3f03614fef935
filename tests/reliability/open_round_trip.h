// The check behind the file fuzzer and its regression tests: any bytes are
// opened, walked in full, and, when they open, saved unchanged and opened
// again, which must give the same records.

#ifndef MORVALT_TESTS_RELIABILITY_OPEN_ROUND_TRIP_H_
#define MORVALT_TESTS_RELIABILITY_OPEN_ROUND_TRIP_H_

#include <string>
#include <string_view>

namespace morvalt_test {

// The password the seed files are made with; the check tries it after the
// empty one.
inline constexpr char kSeedPassword[] = "seed password";

// Writes `bytes` as a file in `dir` and runs the check. Returns "" when it
// holds, else what went wrong.
std::string CheckOpenRoundTrip(std::string_view bytes, const std::string& dir);

// The file an input of the file fuzzer stands for. Its first byte says how
// to read the rest: even, as the file's bytes; 1 modulo 4, as the body text
// of a version 2.0 file; 3 modulo 4, as that of a version 1.0 file. Mutated
// compressed bytes rarely inflate, so the texts reach the parser this way.
std::string FileOfFuzzInput(std::string_view input);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_OPEN_ROUND_TRIP_H_
