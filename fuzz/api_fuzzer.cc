// API fuzzer: a sequence of export calls decoded from the input, made on the
// library and on the model of its contracts, compared call by call
// (tests/reliability/api_script.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_dir.h"
#include "reliability/api_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string difference =
      morvalt_test::RunApiScript(data, size, morvalt_fuzz::FuzzDir());
  if (!difference.empty()) morvalt_fuzz::Report(difference);
  return 0;
}
