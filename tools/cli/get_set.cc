// morvalt get and morvalt set: one value, as text or as an integer.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "forms/exchange_forms.h"
#include "persist/tags.h"
#include "platform/file_system.h"
#include "store/integer_text.h"
#include "system/tool_error.h"
#include "system/windows_text.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// Reads one value for get and stores one for set. CLI11 fills a shared options struct while it
// parses, then its callback runs RunGet or RunSet on that struct. Both turn the names from UTF-8
// into the file's code page before any lookup. RunGet loads the file and prints the stored value
// or the --default text. RunSet checks the arguments first, then finds or adds the section and key
// inside the function it hands to EditCfgOrThrow. IntegerArgument fails with the error kind its
// caller picks, so the same bad number can be a usage error or a refusal.
int32_t IntegerArgument(const std::string& text, const std::string& what,
                        ErrorKind status) {
  int32_t value = 0;
  if (!ParseWholeInteger(text, &value)) {
    throw ToolError(status,
                    what + " " + Quoted(text) + " is not a 32-bit integer");
  }
  return value;
}

struct GetOptions {
  FileOptions file;
  std::string section, key, fallback;
  bool integer = false, strict = false, json = false;
  // Its count, not the text of fallback, tells whether --default was given, so an empty default
  // still counts as one.
  CLI::Option* has_fallback = nullptr;
};

void RunGet(const GetOptions& options) {
  const FileOptions& file = options.file;
  bool has_fallback = options.has_fallback->count() > 0;
  // The result is dropped: this call is here for its error. With --int, --default abc is a usage
  // error even when the key exists, so a script's mistake does not hide until the key goes
  // missing.
  if (options.integer && has_fallback) {
    IntegerArgument(options.fallback, "--default", ErrorKind::kUsage);
  }
  std::string section_name =
      ToFileText(file.page(), options.section, "the section name");
  std::string key_name = ToFileText(file.page(), options.key, "the key name");
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  Section* section = FindSection(*cfg, section_name);
  // A null key stands for both cases below, a missing section and a missing key.
  Key* key = section ? FindKey(*section, key_name) : nullptr;
  std::string shown;
  bool integer = false;
  if (key == nullptr) {
    // Silent, as a script's test of presence wants.
    if (!has_fallback) throw ToolError(ErrorKind::kNotFound, "");
    // With --int the default goes through FormatInteger like a stored value, so the output has the
    // same form from either source.
    shown = options.integer
                ? FormatInteger(IntegerArgument(options.fallback, "--default",
                                                ErrorKind::kUsage))
                : options.fallback;
    integer = options.integer;
  } else if (options.integer) {
    std::string value = ToUtf8Text(file.page(), key->value, "the value");
    int32_t number = 0;
    // Only the yes or no of the parse counts here; number is not read again. --strict adds this
    // gate and leaves the conversion below as it is.
    if (options.strict && !ParseWholeInteger(value, &number)) {
      throw ToolError(ErrorKind::kRefused, "the value " + Quoted(value) +
                                               " is not a 32-bit integer "
                                               "(--strict)");
    }
    shown = FormatInteger(ParseInteger(key->value));
    integer = true;
  } else {
    shown = ToUtf8Text(file.page(), key->value, "the value");
    // Without --int the value is printed as stored, and the mark only reaches the JSON output. Any
    // attribute other than 0 counts as the integer mark, the same test RunSet uses.
    integer = key->attribute != 0;
  }
  if (!options.json) {
    WriteOutput(shown + "\n");
    return;
  }
  KeyJson entry;
  // Names found in the file are shown as the file spells them. The names given stand in only for
  // what is missing, which happens when the default is printed; the section may be there while the
  // key is not.
  entry.section =
      section ? ToUtf8Text(file.page(), section->name, "the section name")
              : options.section;
  entry.key =
      key ? ToUtf8Text(file.page(), key->name, "the key name") : options.key;
  entry.value = shown;
  entry.integer = integer;
  entry.memo = key ? ToUtf8Text(file.page(), key->memo, "the memo") : "";
  WriteOutput(RenderKeyJson(entry));
}

struct SetOptions {
  FileOptions file;
  WriteOptions write;
  std::string section, key, value;
  // integer and text exclude each other on the command line. With neither, the mark the key
  // already has decides how the value is stored.
  bool integer = false, text = false, existing = false;
};

void RunSet(const SetOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  std::string section_name =
      ToFileText(page, options.section, "the section name");
  std::string key_name = ToFileText(page, options.key, "the key name");
  // A value that reads as an integer; empty when it does not.
  int32_t number = 0;
  // Parsed whether or not --int is given, because only the lookup inside the edit shows if the key
  // is marked as an integer.
  bool is_number = ParseWholeInteger(options.value, &number);
  // The parse of the same text has just failed, so IntegerArgument is sure to throw here, before
  // the file is loaded.
  if (options.integer && !is_number) {
    IntegerArgument(options.value, "the value", ErrorKind::kRefused);
  }
  std::string text = ToFileText(page, options.value, "the value");
  // These get the texts in the file's code page, not the UTF-8 ones, since the length in bytes can
  // differ: é is two bytes in UTF-8 and one in a single-byte code page.
  RequireFits(kSectionName, section_name, "the section name");
  RequireFits(kKeyName, key_name, "the key name");
  RequireFits(kKeyValue, text, "the value");

  // The load below accepts a missing file in order to create it, so --existing has to test for the
  // file first.
  if (options.existing &&
      !PathExists(NativeFileName(file.path, ErrorKind::kCannotRead))) {
    throw ToolError(ErrorKind::kNotFound, "cannot open " + file.path +
                                              ": No such file or directory "
                                              "(--existing)");
  }
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kCreate);
  EditCfgOrThrow(*cfg, options.write.For(page), [&] {
    // Looked up here, after the refresh, so that what another process
    // wrote meanwhile is seen.
    Section* section = FindSection(*cfg, section_name);
    Key* key = section ? FindKey(*section, key_name) : nullptr;
    // The lookups have already failed, so these calls are made for their errors. RequireSection
    // must come first and throw when there is no section, because the next line dereferences it.
    if (options.existing && key == nullptr) {
      if (section == nullptr) RequireSection(*cfg, page, options.section);
      RequireKey(*cfg, *section, page, options.section, options.key);
    }
    // Names that exist keep the letter case they have: only new ones take
    // the case given here.
    if (section == nullptr) section = AddSection(*cfg, section_name);
    if (key == nullptr) key = AddKey(*cfg, *section, key_name);
    // A flag wins over the key's mark. For a key with attribute 1, the value 12 stays an integer
    // without a flag, and with --text it becomes text with attribute 0.
    bool integer = options.integer || (!options.text && key->attribute != 0);
    // --int with a bad number was refused before the load, so only the key's own mark can lead
    // here; the message relies on that.
    if (integer && !is_number) {
      throw ToolError(ErrorKind::kRefused,
                      "the key " + Quoted(options.key) +
                          " is marked as an integer, but the value " +
                          Quoted(options.value) +
                          " is not a 32-bit integer (--text stores it as "
                          "text)");
    }
    // An integer is written from the parsed number, not from the text typed. Value and attribute
    // are set together so that the mark always agrees with what is stored.
    key->value = integer ? FormatInteger(number) : text;
    key->attribute = integer ? 1 : 0;
  });
}

}  // namespace

void AddGetCommand(CLI::App& app) {
  // CLI11 keeps references to these fields until it parses, after this function has returned. The
  // callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<GetOptions>();
  CLI::App* command = app.add_subcommand(
      "get", "Print the value of a key (exit status 1 when it is absent)");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  command->add_option("KEY", options->key, "Key name")->required();
  CLI::Option* as_integer = command->add_flag(
      "--int", options->integer, "Read the value as a 32-bit integer");
  // Only the --int branch of RunGet looks at strict, so the flag alone is rejected instead of
  // being ignored.
  command
      ->add_flag("--strict", options->strict,
                 "With --int: fail (exit status 6) unless the value is a "
                 "32-bit integer (a sign and digits)")
      ->needs(as_integer);
  command->add_flag("--json", options->json,
                    "Print the key as a JSON object: section, key, value, "
                    "integer, memo");
  options->has_fallback =
      command
          ->add_option("--default", options->fallback,
                       "Print this when the key is absent (exit status 0)")
          ->type_name("TEXT");
  // The callback runs inside app.parse, so a ToolError from RunGet reaches the handlers in main
  // that turn it into an exit status.
  command->callback([options] { RunGet(*options); });
}

void AddSetCommand(CLI::App& app) {
  auto options = std::make_shared<SetOptions>();
  CLI::App* command = app.add_subcommand(
      "set",
      "Store a value; creates the file, section or key when missing (unless "
      "--existing)");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  command->add_option("KEY", options->key, "Key name")->required();
  command
      ->add_option("VALUE", options->value,
                   "The value (use -- before one "
                   "that starts with a dash)")
      ->required();
  CLI::Option* as_integer =
      command->add_flag("--int", options->integer,
                        "Store the value as a 32-bit integer, marked as one");
  // RunSet tests integer before text, so both at once would silently mean --int; the exclusion
  // stops that at parsing.
  command
      ->add_flag("--text", options->text,
                 "Store the value as text, removing an integer mark")
      ->excludes(as_integer);
  command->add_flag("--existing", options->existing,
                    "Only change a key that exists (exit status 1 when the "
                    "file, section or key is missing)");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunSet(*options); });
}

}  // namespace morvalt
