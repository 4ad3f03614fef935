// The fixture, and files read with the persist layer's own decoder.

#include "concurrency/host_fixture.h"

#include <morvalt.h>

#include <memory>

#include "persist/locked_edit.h"
#include "persist/open.h"
#include "support/file_bytes.h"

namespace morvalt_test {

// HostTest remembers the lock wait at the start and restores it after closing all configurations.
// ValuesInFile decodes a file straight into a map and Missing compares two such maps, so a test
// can check what reached the disk apart from the records in memory.
HostTest::HostTest() : lock_wait_(morvalt::LockWait()) {}

HostTest::~HostTest() {
  cfgCloseAll();
  morvalt::SetLockWaitForTesting(lock_wait_);
}

FileValues ValuesInFile(const std::string& path, const std::string& password) {
  std::string bytes = ReadBytes(path);
  std::unique_ptr<morvalt::Config> cfg;
  // A decoded file without keys gives an empty map too.
  if (!morvalt::ReadCfgImage(&bytes, path, password, &cfg).ok()) return {};
  FileValues values;
  for (const morvalt::Section& section : cfg->sections) {
    for (const morvalt::Key& key : section.keys) {
      values[section.name + "/" + key.name] = key.value;
    }
  }
  return values;
}

Names Missing(const FileValues& expected, const FileValues& actual) {
  Names missing;
  for (const auto& [name, value] : expected) {
    const auto found = actual.find(name);
    // Extra entries in actual are not reported.
    if (found == actual.end() || found->second != value) {
      missing.push_back(name);
    }
  }
  return missing;
}

}  // namespace morvalt_test
