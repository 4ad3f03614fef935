// GLib's GKeyFile building a configuration one set and one save at a time,
// the peer the one-set-per-key benchmark is held to, when GLib is there.

#ifndef MORVALT_BENCH_GKEYFILE_BUILD_H_
#define MORVALT_BENCH_GKEYFILE_BUILD_H_

#include <string>
#include <vector>

#include "bench_data.h"

namespace morvalt_bench {

// Whether the benchmarks were built with GLib (libglib2.0-dev).
bool HaveGKeyFile();

// Seconds GKeyFile takes to set every key of `sections` in file order into
// a new key file, saving it to `path` after each set (g_key_file_save_to_file,
// which syncs the file once it exists); negative without GLib.
double GKeyFileBuildSeconds(const std::vector<SectionData>& sections,
                            const std::string& path);

}  // namespace morvalt_bench

#endif  // MORVALT_BENCH_GKEYFILE_BUILD_H_
