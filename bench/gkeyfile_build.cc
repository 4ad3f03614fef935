// GKeyFileBuildSeconds: the same sets as BuildBySets makes through the
// exports, made with GKeyFile, each followed by a save of the whole file.

#include "gkeyfile_build.h"

#include <cstdio>
#include <cstdlib>

#include "measure.h"

#if defined(MORVALT_BENCH_HAVE_GLIB)
#include <glib.h>
#endif

namespace morvalt_bench {

#if defined(MORVALT_BENCH_HAVE_GLIB)

bool HaveGKeyFile() { return true; }

double GKeyFileBuildSeconds(const std::vector<SectionData>& sections,
                            const std::string& path) {
  std::remove(path.c_str());
  GKeyFile* file = g_key_file_new();
  const double seconds = Seconds([&] {
    for (const SectionData& section : sections) {
      for (const KeyData& key : section.keys) {
        g_key_file_set_string(file, section.name.c_str(), key.name.c_str(),
                              key.value.c_str());
        GError* error = nullptr;
        if (!g_key_file_save_to_file(file, path.c_str(), &error)) {
          std::fprintf(stderr, "GKeyFile save failed: %s\n", error->message);
          std::abort();
        }
      }
    }
  });
  g_key_file_free(file);
  return seconds;
}

#else

bool HaveGKeyFile() { return false; }

double GKeyFileBuildSeconds(const std::vector<SectionData>&,
                            const std::string&) {
  return -1;
}

#endif

}  // namespace morvalt_bench
