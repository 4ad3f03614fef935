// What the crash-state tests of the exports and of the tool share: the
// configuration over 64 KiB they start from, and the check of one recorded
// call under both models with its line of figures.

#ifndef MORVALT_TESTS_RELIABILITY_CRASH_FIXTURE_H_
#define MORVALT_TESTS_RELIABILITY_CRASH_FIXTURE_H_

#include <cstddef>
#include <random>
#include <string>

#include "reliability/crash_check.h"

namespace morvalt_test {

extern const char kCrashPassword[];

// `size` letters and digits drawn from `random`: about 6 bits a byte, so
// that values stay large once compressed.
std::string Incompressible(std::mt19937* random, size_t size);

// The bytes of a configuration with the password kCrashPassword, sections
// Main (Port 42 with a memo, Title "Front desk"), Other (k = v) and Data,
// whose values of letters and digits drawn at random keep it over 64 KiB
// once compressed, so that a save spans many pieces. Made once, through
// the library, in `dir`.
const std::string& CrashBaseBytes(const std::string& dir);

// Checks every state of `call` under the ordered and the weak model in
// `scratch`: no bad state, at least `least` states, some old and some new.
// Prints "crash states: NAME (MODEL): N states, all old or new (...)".
void ExpectOldOrNewInEveryState(const std::string& name,
                                const RecordedCall& call,
                                const std::string& scratch, size_t least);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_CRASH_FIXTURE_H_
