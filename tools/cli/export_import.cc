// morvalt export and morvalt import: the configuration as JSON or INI, and
// import --merge of such input into a configuration.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "files/import_merge.h"
#include "forms/exchange_forms.h"
#include "store/record_merge.h"
#include "system/terminal.h"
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
  if (name == "systemd") return IniDialect::kSystemd;
  if (name == "python") return IniDialect::kPython;
  return IniDialect::kAuto;
}

IniDuplicates DuplicatesNamed(const std::string& name) {
  if (name == "keep") return IniDuplicates::kKeep;
  if (name == "last") return IniDuplicates::kLast;
  if (name == "first") return IniDuplicates::kFirst;
  return IniDuplicates::kDialect;
}

// Tells on standard error what the INI import did beyond reading the lines
// as written: namesakes it merged and lines it skipped, as the dialect's
// programs do.
void TellIniReport(const IniImportReport& report, const std::string& input,
                   IniDuplicates asked) {
  for (size_t line : report.skipped_lines) {
    WriteStandardStream(stderr, "morvalt: " + input + ": line " +
                                    std::to_string(line) +
                                    ": no '=', so skipped as systemd skips "
                                    "it\n");
  }
  if (report.merged_keys == 0 && report.merged_sections == 0) return;
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string what;
  if (report.merged_sections != 0) {
    what =
        count(report.merged_sections, "repeated section", "repeated sections");
  }
  if (report.merged_keys != 0) {
    what += (what.empty() ? "" : " and ") +
            count(report.merged_keys, "duplicate key", "duplicate keys");
  }
  bool first = asked == IniDuplicates::kFirst;
  WriteStandardStream(stderr,
                      "morvalt: " + input + ": merged " + what +
                          " into the first of each name, keeping the " +
                          (first ? "first" : "last") +
                          " value (--duplicates keep keeps them all)\n");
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
  std::string duplicates;  // the dialect's way when empty
  std::string section;
  bool allow_empty = false;
  bool merge = false;
};

void RunImport(const ImportOptions& options) {
  const FileOptions& file = options.file;
  if (options.format != "ini" && options.ini_dialect != "auto") {
    throw ToolError(ErrorKind::kUsage, "--ini-dialect is for --format ini");
  }
  if (options.format != "ini" && !options.duplicates.empty()) {
    throw ToolError(ErrorKind::kUsage, "--duplicates is for --format ini");
  }
  std::string bytes;
  std::string input_name;
  if (options.input.empty() || options.input == "-") {
    if (file.password_file == "-") {
      throw ToolError(ErrorKind::kUsage,
                      "the input and --password-file cannot both be "
                      "standard input");
    }
    // Input typed at a terminal is read to its end, which a user who meant
    // --input may not know how to give: the tool says what it waits for.
    if (InputIsTerminal()) {
      WriteStandardStream(stderr,
                          std::string("morvalt: reading the import from the "
                                      "terminal; end it with ") +
                              EndOfInputKeys() + "\n");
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
  IniImportReport ini_report;
  try {
    if (options.format == "ini") {
      ini_report = ImportIni(text, input_name, file.page(), imported.get(),
                             DialectNamed(options.ini_dialect),
                             DuplicatesNamed(options.duplicates));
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
  TellIniReport(ini_report, input_name, DuplicatesNamed(options.duplicates));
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
                   "How INI input is written and read: auto (the default: "
                   "export if its first line is the export's mark, desktop "
                   "with a [Desktop Entry] group, systemd if all its sections "
                   "are a unit's, else plain), plain (backslashes are text), "
                   "export, desktop (\\s \\n \\t \\r \\\\ in values; "
                   "trailing blanks kept), systemd (a trailing backslash "
                   "continues the line; lines without = skipped), python "
                   "(configparser: = or :, indented continuation lines, a "
                   "name alone has the empty value)")
      ->type_name("NAME")
      ->check(CLI::IsMember(
          {"auto", "plain", "export", "desktop", "systemd", "python"}));
  command
      ->add_option("--duplicates", options->duplicates,
                   "Keys of the same name in a section, and repeated "
                   "sections, in INI input: keep (all, in order), last or "
                   "first (one, with the last or first value); by default as "
                   "the dialect's programs do (keep for plain and export, "
                   "else last)")
      ->type_name("HOW")
      ->check(CLI::IsMember({"keep", "last", "first"}));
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
