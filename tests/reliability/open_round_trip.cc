// Opening arbitrary bytes: nothing may be read out of bounds, a refused file
// registers nothing and stays as it was, and an opened one survives a save.

#include "reliability/open_round_trip.h"

#include <morvalt.h>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "persist/save.h"
#include "reliability/cfg_state.h"
#include "store/registry.h"
#include "support/dripping_text.h"
#include "support/file_bytes.h"
#include "support/format_files.h"

namespace morvalt_test {
namespace {

// Walks everything a host can reach and checks it against the records; a
// read past a buffer shows under the sanitizers.
std::string Walk(unsigned long handle) {
  const morvalt::Config& cfg = *morvalt::LookupCfg(handle);
  if (std::string(cfgGetMemo(handle)) != cfg.memo) return "file memo differs";
  __POSITION* section_at = cfgFindFirstSectionPosition(handle);
  auto section = cfg.sections.begin();
  while (section_at != nullptr) {
    if (section == cfg.sections.end()) return "walk runs past the sections";
    const char* name = cfgFindNextSection(handle, section_at);
    if (name == nullptr || section->name != name) return "section name differs";
    (void)cfgGetSectionMemo(handle, name);
    __POSITION* key_at = cfgFindFistKeyPosition(handle, name);
    // The first matching section is walked by name; a namesake further on
    // is reached through its own position only.
    const morvalt::Section* walked =
        morvalt::FindSection(const_cast<morvalt::Config&>(cfg), name);
    auto key = walked->keys.begin();
    while (key_at != nullptr) {
      if (key == walked->keys.end()) return "walk runs past the keys";
      const char* key_name = nullptr;
      const char* value = nullptr;
      int attribute = -1;
      __POSITION* before = key_at;
      cfgFindNextKey(handle, name, key_at, key_name, value, attribute);
      if (key_at == before) return "a key position was refused";
      if (key->name != key_name || key->value != value ||
          key->attribute != attribute) {
        return "key differs";
      }
      (void)cfgGetValue(handle, name, key_name, 0);
      (void)cfgGetValue(handle, name, key_name, 0L);
      (void)cfgGetKeyMemo(handle, name, key_name);
      ++key;
    }
    ++section;
  }
  return section == cfg.sections.end() ? "" : "walk stops short";
}

// What a save and a fresh open must give back. One change is the format's
// own: a file may hold a key's attribute element before its value element,
// and then the value read after it stays as it is although the key is
// marked as an integer; read again from the saved text, where the value
// comes first, the attribute rule turns it into its "%d" form.
ModelRecords AfterSave(ModelRecords records) {
  for (ModelSection& section : records.sections) {
    for (ModelKey& key : section.keys) {
      if (key.attribute != 0) {
        key.value = std::to_string(ModelParseInteger(key.value));
      }
    }
  }
  return records;
}

// The text of a file that inflates, parsed whole and as it arrives in
// pieces: both must give the same result and the same records.
std::string CheckArrivingParse(std::string_view bytes) {
  morvalt::DecodedCfgFile decoded;
  if (!morvalt::DecodeCfgFile(bytes, "", &decoded).ok() &&
      !morvalt::DecodeCfgFile(bytes, kSeedPassword, &decoded).ok()) {
    return "";
  }
  auto whole = morvalt::NewCfg("", "", decoded.version);
  const morvalt::Status parsed = morvalt::ParseBodyText(decoded.text(), *whole);
  for (size_t step : {size_t{1}, 2 + bytes.size() % 29}) {
    auto arrived = morvalt::NewCfg("", "", decoded.version);
    DrippingText dripping(decoded.text(), step);
    const morvalt::Status status = morvalt::ParseBodyText(dripping, *arrived);
    if (status.code() != parsed.code() ||
        status.message() != parsed.message()) {
      return "a text arriving in pieces parses to another result: " +
             status.message() + " / " + parsed.message();
    }
    if (Describe(*arrived) != Describe(*whole)) {
      return "a text arriving in pieces parses to other records";
    }
  }
  return "";
}

}  // namespace

std::string FileOfFuzzInput(std::string_view input) {
  if (input.empty()) return "";
  const unsigned char mode = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  if (mode % 2 == 0) return std::string(input);
  return mode % 4 == 1 ? Version20File(input) : Version10File(input);
}

std::string CheckOpenRoundTrip(std::string_view bytes, const std::string& dir) {
  const std::string arriving = CheckArrivingParse(bytes);
  if (!arriving.empty()) return arriving;
  cfgCloseAll();
  const std::string path = dir + "/input.cfg";
  WriteBytes(path, std::string(bytes));
  std::string password;
  unsigned long handle = cfgOpenFile(path.c_str(), "");
  if (handle == 1) {
    password = kSeedPassword;
    handle = cfgOpenFile(path.c_str(), password.c_str());
  }
  if (ReadBytes(path) != bytes) return "opening changed the file";
  if (handle <= 1) {
    return morvalt::OpenCfgCount() == 0 ? ""
                                        : "a refused open stays registered";
  }
  std::string result = Walk(handle);
  if (!result.empty()) return result;

  const morvalt::Config& cfg = *morvalt::LookupCfg(handle);
  const std::string before = Describe(AfterSave(RecordsOf(cfg)));
  const bool rewritten = before != Describe(cfg);
  morvalt::Status status = morvalt::SaveCfg(cfg);
  if (!status.ok())
    return "an opened file cannot be saved: " + status.message();
  const std::string saved = ReadBytes(path);
  cfgCloseAll();

  handle = cfgOpenFile(path.c_str(), password.c_str());
  if (handle <= 1) return "the saved file does not open again";
  const std::string after = Describe(*morvalt::LookupCfg(handle));
  if (after != before) {
    return "records change in a save:\nopened\n" + before + "reopened\n" +
           after;
  }
  status = morvalt::SaveCfg(*morvalt::LookupCfg(handle));
  if (!status.ok()) return "a saved file cannot be saved again";
  if (!rewritten && ReadBytes(path) != saved) {
    return "a second save writes other bytes";
  }
  cfgCloseAll();
  return TemporaryFiles(dir).empty() ? "" : "a temporary file was left";
}

}  // namespace morvalt_test
