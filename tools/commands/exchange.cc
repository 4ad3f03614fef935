// morvalt export and morvalt import: the configuration as JSON or INI.

#include <iostream>
#include <iterator>
#include <memory>

#include "cfg_file.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "exchange_forms.h"
#include "store/record_merge.h"
#include "tool_error.h"

namespace morvalt {
namespace {

// Registers the export and import subcommands; each keeps its parsed options in a shared structure
// that its callback captures, so they outlive the registering function. Export loads the file,
// renders it as text and prints it. Import runs in a fixed order: usage checks, reading the input,
// decoding it, parsing it into a separate configuration, and then loading the target and changing
// it inside EditCfgOrThrow. An error in an earlier step therefore ends the command before the
// target is loaded.
void AddFormatOption(CLI::App* command, std::string* format) {
  command
      ->add_option("--format", *format,
                   "json (keeps everything exactly; the default) or ini (a "
                   "readable view)")
      ->check(CLI::IsMember({"json", "ini"}));
}

std::string ReadStandardInput() {
  // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
  // iterators take the bytes unformatted, so white space is kept.
  std::string text((std::istreambuf_iterator<char>(std::cin)),
                   std::istreambuf_iterator<char>());
  if (std::cin.bad()) {
    throw ToolError(kExitCannotRead, "cannot read the standard input");
  }
  return text;
}

}  // namespace

void AddExportCommand(CLI::App& app) {
  struct Options {
    FileOptions file;
    std::string format = "json";
  };
  auto options = std::make_shared<Options>();
  CLI::App* command =
      app.add_subcommand("export", "Print the configuration as JSON or INI");
  AddFileOptions(command, &options->file);
  AddFormatOption(command, &options->format);
  command->callback([options] {
    const FileOptions& file = options->file;
    auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
    WriteOutput(options->format == "ini" ? ExportIni(*cfg, file.page())
                                         : ExportJson(*cfg, file.page()));
  });
}

void AddImportCommand(CLI::App& app) {
  struct Options {
    FileOptions file;
    WriteOptions write;
    std::string format = "json";
    std::string input;
    bool allow_empty = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "import", "Replace the whole configuration with JSON or INI from stdin");
  AddFileOptions(command, &options->file);
  AddFormatOption(command, &options->format);
  command
      ->add_option("--input", options->input,
                   "Read this file, not stdin (\"-\": stdin)")
      ->type_name("PATH");
  command->add_flag("--allow-empty", options->allow_empty,
                    "Import even an input without sections over a file that "
                    "has some");
  AddWriteOptions(command, &options->write);
  command->callback([options] {
    const FileOptions& file = options->file;
    std::string text;
    std::string input_name;
    if (options->input.empty() || options->input == "-") {
      text = ReadStandardInput();
      input_name = "standard input";
    } else {
      text = ReadFileOrThrow(options->input);
      input_name = options->input;
    }
    // Everything is read and checked before the file is opened, so a bad
    // input asks for no password; the file is then written once.
    std::unique_ptr<Config> imported =
        NewCfg(file.path, "", FormatVersion::kVersion20);
    try {
      if (options->format == "ini") {
        ImportIni(text, input_name, file.page(), imported.get());
      } else {
        ImportJson(text, input_name, file.page(), imported.get());
      }
    } catch (const ToolError& error) {
      if (error.status() != kExitRefused) throw;
      throw ToolError(kExitRefused, file.path + ": " + error.what());
    }
    auto current = LoadCfg(file.path, file.passwords(), IfMissing::kCreate);
    // The whole content is replaced, so what another process wrote meanwhile
    // is replaced too; the lock keeps its save and this one apart.
    EditCfgOrThrow(*current, options->write.For(file.page()), [&] {
      // Judged after the refresh: the file as this import would replace it.
      if (!options->allow_empty && imported->sections.empty() &&
          !current->sections.empty()) {
        throw ToolError(kExitBadInput,
                        input_name +
                            ": has no sections; importing it would "
                            "empty " +
                            file.path + " (--allow-empty imports it)");
      }
      MergeRecords(*current, std::move(*imported));
    });
  });
}

}  // namespace morvalt
