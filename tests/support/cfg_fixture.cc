// The records of a fixture added one by one as a host adds them, and its
// file through the library's own encoder.

#include "support/cfg_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "persist/file_image.h"

namespace morvalt_test {

std::unique_ptr<morvalt::Config> BuildCfg(const CfgFixture& fixture,
                                          const std::string& path,
                                          const std::string& password) {
  std::unique_ptr<morvalt::Config> cfg =
      morvalt::NewCfg(path, password, morvalt::FormatVersion::kVersion20);
  cfg->memo = fixture.memo;
  for (const SectionFixture& section_fixture : fixture.sections) {
    morvalt::Section* section = morvalt::AddSection(*cfg, section_fixture.name);
    section->memo = section_fixture.memo;
    for (const KeyFixture& key_fixture : section_fixture.keys) {
      morvalt::Key* key = morvalt::AddKey(*cfg, *section, key_fixture.name);
      key->value = key_fixture.value;
      key->attribute = key_fixture.attribute;
      key->memo = key_fixture.memo;
    }
  }
  return cfg;
}

std::string EncodeFixture(const CfgFixture& fixture,
                          const std::string& password) {
  std::string image;
  morvalt::Status status =
      morvalt::EncodeCfgFile(*BuildCfg(fixture, "fixture", password), &image);
  if (!status.ok()) {
    // A fixture the format cannot hold is a mistake in the test itself.
    std::fprintf(stderr, "cannot encode the fixture: %s\n",
                 status.message().c_str());
    std::abort();
  }
  return image;
}

}  // namespace morvalt_test
