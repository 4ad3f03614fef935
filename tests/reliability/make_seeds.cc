// Writes the seed corpora of the two fuzzers: make_seeds OPEN_DIR API_DIR.
// The file fuzzer's inputs start with a byte that says how to read the rest
// (FileOfFuzzInput), so each seed file and text is written with its own.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "reliability/open_round_trip.h"
#include "reliability/seeds.h"

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OPEN_CORPUS_DIR API_CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path open_dir = argv[1], api_dir = argv[2];
  std::filesystem::create_directories(open_dir);
  std::filesystem::create_directories(api_dir);
  std::string scratch =
      (std::filesystem::temp_directory_path() / "morvalt-seeds-XXXXXX")
          .string();
  if (mkdtemp(&scratch[0]) == nullptr) return 1;

  int count = 0;
  for (const morvalt_test::SeedFile& seed : morvalt_test::SeedFiles(scratch)) {
    Write(open_dir / ("file-" + seed.name), std::string(1, '\0') + seed.bytes);
    ++count;
  }
  for (const morvalt_test::SeedFile& text : morvalt_test::SeedTexts()) {
    Write(open_dir / ("text-v2-" + text.name), "\x01" + text.bytes);
    Write(open_dir / ("text-v1-" + text.name), "\x03" + text.bytes);
    count += 2;
  }
  for (const morvalt_test::SeedScript& script : morvalt_test::SeedScripts()) {
    Write(api_dir / ("script-" + script.name),
          std::string(script.bytes.begin(), script.bytes.end()));
    ++count;
  }
  std::filesystem::remove_all(scratch);
  std::printf("wrote %d seeds\n", count);
  return 0;
}
