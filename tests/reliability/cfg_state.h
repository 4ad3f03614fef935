// What a configuration holds, as one comparable text, whether it is open in
// the library or only on disk; shared by the reliability tests and fuzzers.

#ifndef MORVALT_TESTS_RELIABILITY_CFG_STATE_H_
#define MORVALT_TESTS_RELIABILITY_CFG_STATE_H_

#include <string>
#include <vector>

#include "platform/status.h"
#include "reliability/api_model.h"
#include "store/records.h"

namespace morvalt_test {

// The password, memo and every record of `cfg`, as the model holds them
// (without ids).
ModelRecords RecordsOf(const morvalt::Config& cfg);

// Describe(RecordsOf(cfg)): one line per record, to compare with the model.
std::string Describe(const morvalt::Config& cfg);

// Reads the file at `path` with `password` the way an open does, without
// registering anything, and describes it into `*state`.
morvalt::Status LoadCfgFile(const std::string& path,
                            const std::string& password, std::string* state);

// The names of the temporary files a save leaves in `dir` if it is cut off.
std::vector<std::string> TemporaryFiles(const std::string& dir);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_CFG_STATE_H_
