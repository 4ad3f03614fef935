// File fuzzer: any bytes as a configuration file (or as a body text put in
// one, see FileOfFuzzInput), opened, walked in full, and when it opens,
// saved unchanged and opened again to the same records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_dir.h"
#include "reliability/open_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = morvalt_test::FileOfFuzzInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string difference =
      morvalt_test::CheckOpenRoundTrip(file, morvalt_fuzz::FuzzDir());
  if (!difference.empty()) morvalt_fuzz::Report(difference);
  return 0;
}
