// morvalt check and morvalt info: verifying files part by part, and the
// facts about one. Neither asks for a password: without a given one, a file
// that has a password is checked and described up to its body.

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "persist/file_check.h"
#include "system/terminal.h"
#include "system/tool_error.h"

namespace morvalt {
namespace {

struct CheckedFile {
  FileCheck check;
  // False when the file has a password and none was given, or the first
  // stage stopped the check: the body and its text were not looked at.
  bool text_checked = false;
};

// Runs both stages of the check on the file at `path`; the second one of a
// file with a password only with `given` (null: none was given). A version
// 2.0 file without a password is read without one whatever is given, so
// that one password checks, among several files, those that have it.
CheckedFile CheckFile(const std::string& path, const std::string* given) {
  // "-" is standard input, read to its end.
  std::string bytes =
      path == "-" ? ReadInputOrThrow(path) : ReadFileOrThrow(path);
  CheckedFile checked;
  FileCheck& check = checked.check;
  if (bytes.empty()) {
    // As every subcommand takes it: a new configuration, with no records.
    check.notes.push_back(
        "it is empty; the tool takes it as a new, empty configuration");
    checked.text_checked = true;
    return checked;
  }
  if (!CheckFileParts(bytes, &check)) return checked;
  if (check.facts.has_password && given == nullptr) return checked;
  std::string password;
  if (given != nullptr && (check.facts.has_password ||
                           check.facts.version == FormatVersion::kVersion10)) {
    password = *given;
  }
  Status status = CheckFileText(bytes, password, &check);
  if (!status.ok()) ThrowStatus(status, path);
  checked.text_checked = true;
  return checked;
}

std::string Plural(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool Refused(const FileCheck& check) {
  return std::any_of(
      check.problems.begin(), check.problems.end(),
      [](const FileProblem& problem) { return problem.refused; });
}

// The lines `check` prints for one file; with `quiet` only the errors and
// warnings.
std::string CheckReport(const std::string& path, const CheckedFile& checked,
                        bool quiet) {
  const FileCheck& check = checked.check;
  // A warning says the file opens only when no error says it does not.
  const char* warning_tail = Refused(check)
                                 ? " (no save writes this)"
                                 : " (the file opens, but no save writes this)";
  std::string report;
  for (const FileProblem& problem : check.problems) {
    report +=
        path + (problem.refused ? ": error: " : ": warning: ") + problem.what +
        (problem.refused ? " (the file cannot be opened)" : warning_tail) +
        "\n";
  }
  if (quiet) return report;
  for (const std::string& note : check.notes) {
    report += path + ": note: " + note + "\n";
  }
  if (!check.problems.empty()) return report;
  if (checked.text_checked) {
    report += path + ": ok (" + Plural(check.facts.sections, "section") + ", " +
              Plural(check.facts.keys, "key") + ")\n";
  } else {
    report += path +
              ": note: it has a password and none was given, so its body is "
              "not checked\n" +
              path + ": ok (header and password block)\n";
  }
  return report;
}

// The password given for the files of one command, read once (a password
// file may be standard input); null when none is given.
std::unique_ptr<std::string> GivenPassword(const PasswordSource& passwords) {
  auto password = std::make_unique<std::string>();
  if (!passwords.Given(password.get())) return nullptr;
  return password;
}

struct CheckOptions {
  std::vector<std::string> paths;
  std::string password_file;
  std::string encoding = CodePage::Default().name();
  bool quiet = false;
};

void RunCheck(const CheckOptions& options) {
  PasswordSource passwords(options.password_file,
                           *CodePage::Find(options.encoding));
  std::unique_ptr<std::string> given = GivenPassword(passwords);
  const bool several = options.paths.size() > 1;
  // The kinds are ordered by their exit status: the highest is the worst.
  ErrorKind worst = ErrorKind::kOk;
  for (const std::string& path : options.paths) {
    CheckedFile checked;
    try {
      checked = CheckFile(path, given.get());
    } catch (const ToolError& error) {
      // A file that cannot be read or opened at all does not stop the
      // check of the others; the status tells the worst.
      if (!several) throw;
      WriteStandardStream(stderr,
                          std::string("morvalt: ") + error.what() + "\n");
      worst = std::max(worst, error.kind());
      continue;
    }
    WriteOutput(CheckReport(path, checked, options.quiet));
    if (!checked.check.problems.empty()) {
      worst = std::max(worst, ErrorKind::kDamaged);
    }
  }
  if (worst != ErrorKind::kOk) throw ToolError(worst, "");
}

void RunInfo(const FileOptions& options) {
  std::unique_ptr<std::string> given = GivenPassword(options.passwords());
  CheckedFile checked = CheckFile(options.path, given.get());
  for (const FileProblem& problem : checked.check.problems) {
    if (problem.refused) {
      throw ToolError(ErrorKind::kDamaged, options.path, problem.what);
    }
  }
  const FileFacts& facts = checked.check.facts;
  std::string out;
  auto line = [&out](const char* label, const std::string& value) {
    out += label;
    out += value + "\n";
  };
  line("file:        ", options.path);
  line("version:     ",
       facts.version == FormatVersion::kVersion10 ? "1.0" : "2.0");
  line("file size:   ", Plural(facts.file_size, "byte"));
  line("text length: ", Plural(static_cast<size_t>(facts.text_length), "byte"));
  line("body length: ", Plural(facts.body_size, "byte"));
  line("password:    ",
       facts.has_password
           ? "yes (block of " + Plural(facts.block_size, "byte") + ")"
           : "no");
  const std::string unknown = "not counted (no password given)";
  line("sections:    ",
       checked.text_checked ? std::to_string(facts.sections) : unknown);
  line("keys:        ",
       checked.text_checked ? std::to_string(facts.keys) : unknown);
  WriteOutput(out);
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "Verify files completely and say what is wrong");
  command->add_option("FILES", options->paths, "The configuration files")
      ->required();
  command
      ->add_option("--password-file", options->password_file,
                   "Read the password of the files that have one from this "
                   "file (else from MORVALT_PASSWORD; never asked for)")
      ->type_name("PATH");
  AddEncodingOption(command, &options->encoding);
  AddMaxInputOption(command);
  command->add_flag("-q,--quiet", options->quiet,
                    "Print only errors and warnings, no ok lines or notes");
  command->callback([options] { RunCheck(*options); });
}

void AddInfoCommand(CLI::App& app) {
  auto options = std::make_shared<FileOptions>();
  CLI::App* command = app.add_subcommand(
      "info",
      "Print the version, lengths, password and counts of a file (counts "
      "of a file with a password only when it is given)");
  AddFileOptions(command, options.get());
  command->get_option("--password-file")
      ->description(
          "Read the password from this file (else from MORVALT_PASSWORD; "
          "never asked for)");
  command->callback([options] { RunInfo(*options); });
}

}  // namespace morvalt
