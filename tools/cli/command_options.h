// What the subcommands share: the FILE argument with its password and code
// page options, names given on the command line, and writing the output.

#ifndef MORVALT_TOOLS_CLI_COMMAND_OPTIONS_H_
#define MORVALT_TOOLS_CLI_COMMAND_OPTIONS_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "files/cfg_file.h"
#include "files/passwords.h"
#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

struct FileOptions {
  std::string path;
  std::string password_file;
  std::string encoding = CodePage::Default().name();

  const CodePage& page() const { return *CodePage::Find(encoding); }
  PasswordSource passwords() const { return {password_file, page()}; }
};

// --dry-run and --backup of the writing subcommands.
struct WriteOptions {
  bool dry_run = false;
  bool backup = false;

  EditOptions For(const CodePage& page) const {
    EditOptions options;
    options.dry_run = dry_run;
    options.backup = backup;
    options.page = &page;
    return options;
  }
};

// Adds --dry-run and --backup.
void AddWriteOptions(CLI::App* command, WriteOptions* options);

// Adds the FILE positional and the --password-file, --encoding and
// --max-input options.
void AddFileOptions(CLI::App* command, FileOptions* options);

// Adds --max-input SIZE, which sets the input limit of the run
// (input_file.h); AddFileOptions adds it too.
void AddMaxInputOption(CLI::App* command);

// Adds --encoding alone, for commands whose other options differ.
void AddEncodingOption(CLI::App* command, std::string* encoding);

// The first section of `cfg` named `name` (UTF-8, as given on the command
// line, matched without regard to letter case); throws ToolError
// (ErrorKind::kNotFound) naming it when there is none.
Section& RequireSection(Config& cfg, const CodePage& page,
                        const std::string& name);
Key& RequireKey(Config& cfg, Section& section, const CodePage& page,
                const std::string& section_name, const std::string& name);

// Writes all of `text` to standard output; throws ToolError
// (ErrorKind::kCannotWrite) when it cannot.
void WriteOutput(const std::string& text);

// A whole word read as a 32-bit integer: an optional sign and decimal
// digits, nothing else (set's and batch's integer values).
bool ParseWholeInteger(const std::string& text, int32_t* value);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_CLI_COMMAND_OPTIONS_H_
