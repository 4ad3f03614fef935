// Shared options and output.

#include "cli/command_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/input_file.h"
#include "system/terminal.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {

void AddEncodingOption(CLI::App* command, std::string* encoding) {
  std::string names;
  for (const std::string& name : CodePage::Names()) {
    names += (names.empty() ? "" : ", ") + name;
  }
  command
      ->add_option("--encoding", *encoding,
                   "Code page of the file's texts: " + names + " (default " +
                       CodePage::DefaultNote() + ")")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [names](std::string& name) -> std::string {
            if (CodePage::Find(name) != nullptr) return std::string();
            return "unknown encoding " + name + "; choose one of " + names;
          },
          "", "ENCODING"));
}

void AddMaxInputOption(CLI::App* command) {
  command
      ->add_option_function<std::string>(
          "--max-input",
          [](const std::string& text) {
            uint64_t bytes = 0;
            ParseInputSize(text, &bytes);  // the check below passed it
            SetInputLimit(bytes);
          },
          "Read no input larger than this: bytes, or with K, M or G "
          "(default " +
              DescribeSize(kDefaultInputLimit) + ")")
      ->type_name("SIZE")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            uint64_t bytes = 0;
            if (ParseInputSize(text, &bytes)) return std::string();
            return text +
                   " is not a size: digits with an optional K, M or G, as "
                   "in 512M";
          },
          "", "SIZE"));
}

void AddFileOptions(CLI::App* command, FileOptions* options) {
  command->add_option("FILE", options->path, "The configuration file")
      ->required();
  command
      ->add_option("--password-file", options->password_file,
                   "Read the password from this file (else from "
                   "MORVALT_PASSWORD, else from the terminal)")
      ->type_name("PATH");
  AddEncodingOption(command, &options->encoding);
  AddMaxInputOption(command);
}

void AddWriteOptions(CLI::App* command, WriteOptions* options) {
  // A change is written to the file it was read from; standard input has
  // no file to write back to.
  command->get_option("FILE")->check(CLI::Validator(
      [](std::string& path) -> std::string {
        if (path != "-") return std::string();
        return "- (standard input) is read only by show, get, list, find, "
               "check, info and export; a change needs the file's name";
      },
      "", "FILE"));
  command->add_flag("-n,--dry-run", options->dry_run,
                    "Print what would change, as a diff of the show form, "
                    "and write nothing");
  command->add_flag("--backup", options->backup,
                    "Keep the file as it was before the change as FILE~");
}

Section& RequireSection(Config& cfg, const CodePage& page,
                        const std::string& name) {
  Section* found = FindSection(cfg, ToFileText(page, name, "the section name"));
  if (found == nullptr) {
    // "Main.Port" is a section and a key written as one name.
    size_t dot = name.find('.');
    std::string hint =
        dot != std::string::npos && dot > 0 && dot + 1 < name.size()
            ? " (a section and a key are separate arguments, write: " +
                  name.substr(0, dot) + " " + name.substr(dot + 1) + ")"
            : "";
    throw ToolError(ErrorKind::kNotFound, PathOf(cfg),
                    "no section " + Quoted(name) + hint);
  }
  return *found;
}

Key& RequireKey(Config& cfg, Section& section, const CodePage& page,
                const std::string& section_name, const std::string& name) {
  Key* found = FindKey(section, ToFileText(page, name, "the key name"));
  if (found == nullptr) {
    throw ToolError(
        ErrorKind::kNotFound, PathOf(cfg),
        "no key " + Quoted(name) + " in section " + Quoted(section_name));
  }
  return *found;
}

void WriteOutput(const std::string& text) {
  errno = 0;
  if (!WriteStandardStream(stdout, text)) {
    int error = errno;
    std::clearerr(stdout);
    throw ToolError(ErrorKind::kCannotWrite,
                    std::string("cannot write the output: ") +
                        (error != 0 ? std::strerror(error) : "write failed"));
  }
}

bool ParseWholeInteger(const std::string& text, int32_t* value) {
  size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
  if (text.size() <= digits ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

}  // namespace morvalt
