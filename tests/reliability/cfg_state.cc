// Describing records and reading a file without the registry.

#include "reliability/cfg_state.h"

#include <filesystem>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "platform/file_system.h"

namespace morvalt_test {

// Turns a configuration into the model's record type, so that one open in the library and one
// parsed straight from disk reach the same Describe and can be compared as text.
ModelRecords RecordsOf(const morvalt::Config& cfg) {
  ModelRecords records;
  records.memo = cfg.memo;
  records.password = cfg.password;
  for (const morvalt::Section& section : cfg.sections) {
    ModelSection& s = records.sections.emplace_back();
    s.name = section.name;
    s.memo = section.memo;
    for (const morvalt::Key& key : section.keys) {
      // The last field is the model's id; a constant 0 keeps ids out of the records.
      s.keys.push_back({key.name, key.value, key.attribute, key.memo, 0});
    }
  }
  return records;
}

std::string Describe(const morvalt::Config& cfg) {
  return Describe(RecordsOf(cfg));
}

morvalt::Status LoadCfgFile(const std::string& path,
                            const std::string& password, std::string* state) {
  // Cleared first, so a failed load leaves "" and not the state of an earlier call.
  state->clear();
  std::string bytes;
  morvalt::Status status = morvalt::ReadWholeFile(path, &bytes);
  if (!status.ok()) return status;
  morvalt::DecodedCfgFile decoded;
  status = morvalt::DecodeCfgFile(bytes, password, &decoded);
  if (!status.ok()) return status;
  // Owned here and never registered, so it is gone on return and takes no handle.
  std::unique_ptr<morvalt::Config> cfg =
      morvalt::NewCfg(path, password, decoded.version);
  status = morvalt::ParseBodyText(decoded.text(), *cfg);
  if (!status.ok()) return status;
  *state = Describe(*cfg);
  return morvalt::Status::Ok();
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".morvalt-tmp";
    // The size test keeps the subtraction from wrapping and rejects the bare suffix:
    // "c.cfg.morvalt-tmp" has 17 characters, the suffix 12, so comparison starts at 5.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace morvalt_test
