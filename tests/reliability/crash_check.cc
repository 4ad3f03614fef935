// The checks of the crash states: each is laid out in a scratch folder and
// opened through cfgOpenFile, as a host would after the power came back.

#include "reliability/crash_check.h"

#include <morvalt.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/temporary_name.h"
#include "reliability/cfg_state.h"
#include "store/registry.h"

namespace morvalt_test {
namespace {

namespace fs = std::filesystem;

// The records of the configuration at `path`, or false when it does not
// open with `password`.
bool Open(const std::string& path, const std::string& password,
          std::string* state) {
  const unsigned long h = cfgOpenFile(path.c_str(), password.c_str());
  if (h <= 1) return false;
  *state = Describe(*morvalt::LookupCfg(h));
  cfgClose(h);
  return true;
}

// Whether `name` is a temporary file of one of the call's side files.
bool IsTemporaryOfSideFile(const RecordedCall& call, const std::string& name) {
  for (const auto& [side, content] : call.side_files) {
    if (morvalt::IsTemporaryNameFor(name, side)) return true;
  }
  return false;
}

// Whether a change made now leaves the folder without temporary files of
// the configuration.
bool LaterChangeSweeps(const std::string& path, const std::string& password,
                       const RecordedCall& call, const std::string& dir) {
  const unsigned long h = cfgOpenFile(path.c_str(), password.c_str());
  if (h <= 1) return false;
  const bool saved = cfgSetValue(h, "Later", "change", "made", 0);
  cfgClose(h);
  if (!saved) return false;
  for (const std::string& name : TemporaryFiles(dir)) {
    if (!IsTemporaryOfSideFile(call, name)) return false;
  }
  return true;
}

}  // namespace

void LayOut(const FolderImage& files, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, content] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

FolderImage ReadFolder(const std::string& dir) {
  FolderImage image;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    image[entry.path().filename().string()] = content.str();
  }
  return image;
}

CrashCheck CheckCrashStates(const RecordedCall& call, CrashModel model,
                            const std::string& scratch) {
  CrashCheck check;
  const std::string path = scratch + "/" + call.target;
  const bool existed = call.before.count(call.target) != 0;
  std::string old_state;
  std::string new_state;
  LayOut(call.before, scratch);
  if (existed && !Open(path, call.old_password, &old_state)) {
    check.faults.push_back("the folder before the call does not open");
    return check;
  }
  LayOut(call.after, scratch);
  if (!Open(path, call.new_password, &new_state)) {
    check.faults.push_back("the folder after the call does not open");
    return check;
  }
  size_t sweeps_tried = 0;
  const auto judge = [&](const CrashState& state) {
    std::string fault;
    const auto target = state.files.find(call.target);
    bool is_new = false;
    bool leftover = false;
    LayOut(state.files, scratch);
    std::string opened;
    if (target == state.files.end()) {
      if (existed) fault = "the configuration is gone";
    } else if (existed && Open(path, call.old_password, &opened) &&
               opened == old_state) {
    } else if (Open(path, call.new_password, &opened) && opened == new_state) {
      is_new = true;
    } else {
      fault = "opens as neither the old nor the new records";
    }
    if (fault.empty() && state.after_return && call.returned_true && !is_new) {
      fault = "the call returned true, but the old records are on disk";
    }
    for (const auto& [name, content] : state.files) {
      if (name == call.target || call.before.count(name) != 0) continue;
      const auto side = call.side_files.find(name);
      if (side != call.side_files.end()) {
        if (content != side->second) fault = name + " is not whole";
        continue;
      }
      if (morvalt::IsTemporaryNameFor(name, call.target)) {
        leftover = true;
      } else if (!IsTemporaryOfSideFile(call, name)) {
        fault = "holds " + name + ", which no later change removes";
      }
    }
    // That a later change removes a leftover is shown by making one, on
    // the first few states that hold one.
    if (fault.empty() && leftover && target != state.files.end() &&
        sweeps_tried < 3) {
      ++sweeps_tried;
      if (!LaterChangeSweeps(path,
                             is_new ? call.new_password : call.old_password,
                             call, scratch)) {
        fault = "a later change leaves a temporary file";
      }
    }
    if (!fault.empty()) {
      check.faults.push_back(std::string(CrashModelName(model)) + ": " + fault);
    } else if (is_new) {
      ++check.new_states;
    } else {
      ++check.old_states;
    }
  };
  check.figures = BuildCrashStates(call.before, call.ops, model,
                                   /*limit=*/64, judge);
  return check;
}

}  // namespace morvalt_test
