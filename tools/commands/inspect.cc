// morvalt check and morvalt info: verifying a file part by part, and the
// facts about it.

#include <memory>

#include "cfg_file.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "persist/file_check.h"
#include "tool_error.h"

namespace morvalt {
namespace {

// Runs both stages of the check on the file at `file.path`, asking for the
// password only when the file has one and the first stage passed.
FileCheck CheckFile(const FileOptions& file) {
  // Both stages work on this one reading, so they judge the same bytes even if the file changes on
  // disk in between.
  std::string bytes = ReadFileOrThrow(file.path);
  FileCheck check;
  // When the first stage fails, the caller still gets whatever it put into check, and the text
  // stage does not run.
  if (!CheckFileParts(bytes, &check)) return check;
  std::string password;
  if (check.facts.has_password) {
    password = file.passwords().ForProtectedFile(file.path);
  } else {
    // Whatever Given leaves in password goes on to the text stage; it stays empty if nothing is
    // written to it.
    file.passwords().Given(&password);
  }
  // A status that is not ok is thrown with the path, while problems found in the file come back
  // inside check for the caller to judge.
  Status status = CheckFileText(bytes, password, &check);
  if (!status.ok()) ThrowStatus(status, file.path);
  return check;
}

// Adds an s for every count but one: 0 gives "0 keys", 1 gives "1 key". The noun must therefore
// form its plural with a plain s.
std::string Plural(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  // The parser fills the options and runs the callback after this function has returned, so they
  // live on the heap and the lambda's copy of the pointer keeps them alive.
  auto options = std::make_shared<FileOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "Verify a file completely and say what is wrong");
  AddFileOptions(command, options.get());
  command->callback([options] {
    FileCheck check = CheckFile(*options);
    const std::string& path = options->path;
    std::string report;
    for (const FileProblem& problem : check.problems) {
      report +=
          path + (problem.refused ? ": error: " : ": warning: ") +
          problem.what +
          (problem.refused ? " (the file cannot be opened)"
                           : " (the file opens, but no save writes this)") +
          "\n";
    }
    for (const std::string& note : check.notes) {
      report += path + ": note: " + note + "\n";
    }
    // Notes do not count against the file: one with notes alone still gets the ok line and a
    // normal exit.
    if (check.problems.empty()) {
      report += path + ": ok (" + Plural(check.facts.sections, "section") +
                ", " + Plural(check.facts.keys, "key") + ")\n";
    }
    WriteOutput(report);
    // Warnings fail the command as errors do. The report is written before the throw, which is why
    // the exception carries no message of its own.
    if (!check.problems.empty()) throw ToolError(kExitDamaged, "");
  });
}

void AddInfoCommand(CLI::App& app) {
  auto options = std::make_shared<FileOptions>();
  CLI::App* command = app.add_subcommand(
      "info", "Print the version, lengths, password and counts of a file");
  AddFileOptions(command, options.get());
  command->callback([options] {
    FileCheck check = CheckFile(*options);
    // The first refused problem ends the command before anything is printed; a file with warnings
    // alone still has its facts shown.
    for (const FileProblem& problem : check.problems) {
      if (problem.refused) {
        throw ToolError(kExitDamaged, options->path + ": " + problem.what);
      }
    }
    const FileFacts& facts = check.facts;
    std::string out;
    // The labels are padded to one width by hand, so a new label needs the same padding to keep
    // the values in one column.
    auto line = [&out](const char* label, const std::string& value) {
      out += label;
      out += value + "\n";
    };
    line("file:        ", options->path);
    line("version:     ",
         facts.version == FormatVersion::kVersion10 ? "1.0" : "2.0");
    line("file size:   ", Plural(facts.file_size, "byte"));
    line("text length: ",
         Plural(static_cast<size_t>(facts.text_length), "byte"));
    line("body length: ", Plural(facts.body_size, "byte"));
    line("password:    ",
         facts.has_password
             ? "yes (block of " + Plural(facts.block_size, "byte") + ")"
             : "no");
    line("sections:    ", std::to_string(facts.sections));
    line("keys:        ", std::to_string(facts.keys));
    WriteOutput(out);
  });
}

}  // namespace morvalt
