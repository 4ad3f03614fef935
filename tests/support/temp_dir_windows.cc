// Temporary folders for the tests on Windows (temp_dir_posix.cc is the
// POSIX version).

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

// Read-only files and folders cannot be removed until they are writable.
void MakeWritable(const std::filesystem::path& path) {
  // The current attributes are read first so that only the read-only bit is cleared and the others
  // are written back as they were. A path whose attributes cannot be read is left alone.
  const DWORD attributes = GetFileAttributesA(path.string().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesA(path.string().c_str(),
                       attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
}

}  // namespace

TempDir::TempDir() {
  // On success GetTempPathA returns the length without the terminator; for a buffer that is too
  // small it returns the size needed, so a result above MAX_PATH counts as a failure too.
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("GetTempPathA failed");
  }
  std::random_device device;
  std::mt19937 generator(device() ^ GetCurrentProcessId() ^ GetTickCount());
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Both bounds are inclusive: 0 to 35 covers the 36 characters of kDigits.
  std::uniform_int_distribution<int> pick(0, 35);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = std::string(base) + "morvalt-test-";
    for (int i = 0; i < 8; ++i) candidate += kDigits[pick(generator)];
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a name already taken is worth another draw; any other error goes straight to the throw.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The folder itself comes first, then each entry before the walk steps past it, since remove_all
  // fails on read-only entries.
  MakeWritable(path_);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(ignored)) {
    MakeWritable(it->path());
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvalt_test
