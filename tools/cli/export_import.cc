// morvalt export and morvalt import: the configuration as JSON or INI, and
// import --merge of such input into a configuration.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "files/import_merge.h"
#include "forms/exchange_forms.h"
#include "store/record_merge.h"
#include "system/tool_error.h"
#include "text/input_text.h"
#include "text/texts.h"

namespace morvalt {
namespace {

void AddFormatOption(CLI::App* command, std::string* format) {
  command
      ->add_option("--format", *format,
                   "json (keeps everything exactly; the default) or ini (a "
                   "readable view)")
      ->check(CLI::IsMember({"json", "ini"}));
}

IniDialect DialectNamed(const std::string& name) {
  if (name == "plain") return IniDialect::kPlain;
  if (name == "export") return IniDialect::kExport;
  if (name == "desktop") return IniDialect::kDesktop;
  return IniDialect::kAuto;
}

struct ExportOptions {
  FileOptions file;
  std::string format = "json";
};

void RunExport(const ExportOptions& options) {
  const FileOptions& file = options.file;
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  WriteOutput(options.format == "ini" ? ExportIni(*cfg, file.page())
                                      : ExportJson(*cfg, file.page()));
}

struct ImportOptions {
  FileOptions file;
  WriteOptions write;
  std::string format = "json";
  std::string input;
  std::string input_encoding = "utf-8";
  std::string ini_dialect = "auto";
  std::string section;
  bool allow_empty = false;
  bool merge = false;
};

void RunImport(const ImportOptions& options) {
  const FileOptions& file = options.file;
  if (options.format != "ini" && options.ini_dialect != "auto") {
    throw ToolError(ErrorKind::kUsage, "--ini-dialect is for --format ini");
  }
  std::string bytes;
  std::string input_name;
  if (options.input.empty() || options.input == "-") {
    if (file.password_file == "-") {
      throw ToolError(ErrorKind::kUsage,
                      "the input and --password-file cannot both be "
                      "standard input");
    }
    bytes = ReadInputOrThrow("-");
    input_name = "standard input";
  } else {
    bytes = ReadInputOrThrow(options.input);
    input_name = options.input;
  }
  std::string text =
      DecodeInput(bytes, input_name, *CodePage::Find(options.input_encoding));
  // Everything is read and checked before the file is opened, so a bad
  // input asks for no password; the file is then written once.
  std::unique_ptr<Config> imported =
      NewCfg(file.path, "", FormatVersion::kVersion20);
  try {
    if (options.format == "ini") {
      ImportIni(text, input_name, file.page(), imported.get(),
                DialectNamed(options.ini_dialect));
    } else {
      ImportJson(text, input_name, file.page(), imported.get());
    }
  } catch (const ToolError& error) {
    if (error.kind() != ErrorKind::kRefused) throw;
    throw ToolError(ErrorKind::kRefused, file.path, error.what());
  }
  std::string section;
  MergeOptions merge_options;
  merge_options.keep_integer_marks = options.format == "ini";
  if (!options.section.empty()) {
    section = ToFileText(file.page(), options.section, "the section name");
    merge_options.section = &section;
    if (FindSection(*imported, section) == nullptr) {
      throw ToolError(ErrorKind::kNotFound,
                      input_name + ": no section " + Quoted(options.section));
    }
  }
  auto current = LoadCfg(file.path, file.passwords(), IfMissing::kCreate);
  // Another process's save that came first is merged into or, without
  // --merge, replaced; the lock keeps its save and this one apart.
  EditCfgOrThrow(*current, options.write.For(file.page()), [&] {
    if (options.merge) {
      MergeImport(*current, *imported, merge_options);
      return;
    }
    // Judged after the refresh: the file as this import would replace it.
    if (!options.allow_empty && imported->sections.empty() &&
        !current->sections.empty()) {
      throw ToolError(ErrorKind::kBadInput,
                      input_name +
                          ": has no sections; importing it would "
                          "empty " +
                          file.path + " (--allow-empty imports it)");
    }
    MergeRecords(*current, std::move(*imported));
  });
}

}  // namespace

void AddExportCommand(CLI::App& app) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command =
      app.add_subcommand("export", "Print the configuration as JSON or INI");
  AddFileOptions(command, &options->file);
  AddFormatOption(command, &options->format);
  command->callback([options] { RunExport(*options); });
}

void AddImportCommand(CLI::App& app) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* command = app.add_subcommand(
      "import",
      "Replace the whole configuration with JSON or INI from stdin, or merge "
      "it in (--merge)");
  AddFileOptions(command, &options->file);
  AddFormatOption(command, &options->format);
  command
      ->add_option("--input", options->input,
                   "Read this file, not stdin (\"-\": stdin)")
      ->type_name("PATH");
  command
      ->add_option("--input-encoding", options->input_encoding,
                   "Code page of input without a byte order mark: utf-8 (the "
                   "default) or one of --encoding's (UTF-16 needs the mark)")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& name) -> std::string {
            if (CodePage::Find(name) != nullptr) return std::string();
            return "unknown encoding " + name;
          },
          "", "ENCODING"));
  command
      ->add_option("--ini-dialect", options->ini_dialect,
                   "How INI input writes its texts: auto (export if its first "
                   "line is the export's mark, else plain; the default), "
                   "plain (backslashes are text), export, desktop (\\s \\n "
                   "\\t \\r \\\\ in values)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"auto", "plain", "export", "desktop"}));
  command->add_flag("--allow-empty", options->allow_empty,
                    "Import even an input without sections over a file that "
                    "has some");
  CLI::Option* merge = command->add_flag(
      "--merge", options->merge,
      "Add the input's sections, keys and memos and overwrite their "
      "namesakes; keep the rest");
  command
      ->add_option("--section", options->section,
                   "With --merge: only the input's sections of this name")
      ->type_name("NAME")
      ->needs(merge);
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunImport(*options); });
}

}  // namespace morvalt
