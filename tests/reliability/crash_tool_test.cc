// Power cuts during the tool's writing subcommands, run in this process so
// that the recorder sees their file operations: every state the ordered and
// the weak model allow opens as the records before the command or after it.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <CLI/CLI.hpp>
#include <random>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/fault_injection.h"
#include "reliability/crash_check.h"
#include "reliability/crash_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "system/tool_error.h"

namespace morvalt_test {
namespace {

// One subcommand, as typed: "FILE", "PASSWORD_FILE" and "INPUT" stand for
// the configuration, the file holding its password and the command's input.
struct ToolOperation {
  const char* name;
  std::vector<std::string> args;
  std::string (*input)();  // the script or the JSON the command reads
  // Salvage: the configuration is cut short and the command writes "new.cfg"
  // from it; the state before is no new file.
  bool salvage;
};

std::string NoInput() { return std::string(); }

// Records that replace the configuration's with as many bytes, so that the
// new file too spans many pieces.
std::string LargeJson() {
  std::mt19937 random(11);
  std::string json = R"({"sections": [{"name": "Imported", "keys": [)";
  for (int i = 0; i < 20; ++i) {
    json += std::string(i == 0 ? "" : ", ") + R"({"name": "k)" +
            std::to_string(i) + R"(", "value": ")" +
            Incompressible(&random, 4000) + "\"}";
  }
  return json + "]}]}";
}

const ToolOperation kToolOperations[] = {
    {"morvalt set",
     {"set", "FILE", "Main", "Title", "new", "--password-file",
      "PASSWORD_FILE"},
     NoInput,
     false},
    {"morvalt set --backup",
     {"set", "FILE", "Main", "Title", "new", "--backup", "--password-file",
      "PASSWORD_FILE"},
     NoInput,
     false},
    {"morvalt batch",
     {"batch", "FILE", "--input", "INPUT", "--password-file", "PASSWORD_FILE"},
     [] {
       return std::string(
           "set Main Title new\nrm Other k\nset --int Main Port 8080\n");
     },
     false},
    {"morvalt import",
     {"import", "FILE", "--input", "INPUT", "--password-file", "PASSWORD_FILE"},
     LargeJson,
     false},
    {"morvalt import --merge",
     {"import", "FILE", "--merge", "--input", "INPUT", "--password-file",
      "PASSWORD_FILE"},
     [] {
       return std::string(
           R"({"sections": [{"name": "Only", "keys": [)"
           R"({"name": "n", "value": "1", "integer": true}]}]})");
     },
     false},
    {"morvalt salvage --output",
     {"salvage", "FILE", "--output", "OUTPUT", "--password-file",
      "PASSWORD_FILE"},
     NoInput,
     true},
};

// Runs the tool's command line `args` (without the program's name) as its
// main does, with the writing subcommands only; false when it fails.
bool RunToolCommand(const std::vector<std::string>& args) {
  CLI::App app("crash-state run of the tool", "morvalt");
  app.require_subcommand(1, 1);
  app.allow_windows_style_options(false);
  morvalt::AddSetCommand(app);
  morvalt::AddBatchCommand(app);
  morvalt::AddImportCommand(app);
  morvalt::AddSalvageCommand(app);
  std::vector<std::string> words = {"morvalt"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    return true;
  } catch (const morvalt::ToolError& error) {
    ADD_FAILURE() << "morvalt " << args.front() << ": " << error.what();
  } catch (const CLI::ParseError& error) {
    ADD_FAILURE() << "morvalt " << args.front() << ": " << error.what();
  }
  return false;
}

class ToolCrashStates : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)morvalt::StopRecording();
    cfgCloseAll();
  }

  // Records `operation` over the starting configuration.
  RecordedCall Record(const ToolOperation& operation) {
    LayOut({}, dir_.path());
    const std::string& base = CrashBaseBytes(scratch_.path());
    RecordedCall call;
    call.target = operation.salvage ? "new.cfg" : "c.cfg";
    call.old_password = kCrashPassword;
    call.new_password = kCrashPassword;
    if (operation.salvage) {
      // Cut short: most of its records are whole.
      WriteBytes(dir_.File("bad.cfg"), base.substr(0, base.size() * 7 / 8));
    } else {
      WriteBytes(dir_.File("c.cfg"), base);
    }
    WriteBytes(inputs_.File("password"), std::string(kCrashPassword) + "\n");
    WriteBytes(inputs_.File("input"), operation.input());
    std::vector<std::string> args;
    for (const std::string& arg : operation.args) {
      args.push_back(arg == "FILE"
                         ? dir_.File(operation.salvage ? "bad.cfg" : "c.cfg")
                     : arg == "OUTPUT"        ? dir_.File("new.cfg")
                     : arg == "PASSWORD_FILE" ? inputs_.File("password")
                     : arg == "INPUT"         ? inputs_.File("input")
                                              : arg);
      if (arg == "--backup") call.side_files["c.cfg~"] = base;
    }
    call.before = ReadFolder(dir_.path());
    morvalt::StartRecording();
    call.returned_true = RunToolCommand(args);
    call.ops = morvalt::StopRecording();
    call.after = ReadFolder(dir_.path());
    return call;
  }

  TempDir dir_;
  TempDir scratch_;
  TempDir inputs_;  // outside the recorded folder
};

// The recording holds every operation that changes what the folder holds,
// the backup and the salvaged file too.
TEST_F(ToolCrashStates, RecordingReplaysToTheFolderAfterTheCommand) {
  for (const ToolOperation& operation : kToolOperations) {
    const RecordedCall call = Record(operation);
    EXPECT_TRUE(call.returned_true) << operation.name;
    EXPECT_EQ(ReplayAll(call.before, call.ops), call.after) << operation.name;
    for (const auto& [name, content] : call.side_files) {
      EXPECT_EQ(call.after.at(name), content) << operation.name;
    }
  }
}

TEST_F(ToolCrashStates, EveryStateOpensAsTheOldOrTheNewRecords) {
  for (const ToolOperation& operation : kToolOperations) {
    const RecordedCall call = Record(operation);
    ASSERT_TRUE(call.returned_true) << operation.name;
    ExpectOldOrNewInEveryState(operation.name, call, scratch_.path(), 20);
  }
}

}  // namespace
}  // namespace morvalt_test
