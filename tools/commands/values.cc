// morvalt get and morvalt set: one value, as text or as an integer.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "cfg_file.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "persist/tags.h"
#include "store/integer_text.h"
#include "texts.h"
#include "tool_error.h"

namespace morvalt {
namespace {

// A whole argument read as a 32-bit integer: an optional sign and decimal
// digits, nothing else.
bool ParseWholeInteger(const std::string& text, int32_t* value) {
  // The position is 1 only when exactly one sign comes first: "-5" gives 1, "5" gives 0 and "--5"
  // gives 2. In the last two cases digits stays 0, so the extra signs of "--5" fail the digit test
  // below.
  size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
  // The size test refuses an empty argument. The digit test has to come before strtoll, which
  // would skip leading spaces and stop quietly at trailing letters.
  if (text.size() <= digits ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
  // would otherwise spoil a good number. The bounds then catch what fits a long long but not 32
  // bits, such as 2147483648.
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

// The caller picks the exit status: a bad --default counts as wrong usage, a bad value for set as
// a refusal.
int32_t IntegerArgument(const std::string& text, const std::string& what,
                        ExitStatus status) {
  int32_t value = 0;
  if (!ParseWholeInteger(text, &value)) {
    throw ToolError(status,
                    what + " " + Quoted(text) + " is not a 32-bit integer");
  }
  return value;
}

}  // namespace

void AddGetCommand(CLI::App& app) {
  struct Options {
    FileOptions file;
    std::string section, key, fallback;
    bool integer = false;
    // The option itself is kept so that its count can tell an empty --default from none at all;
    // the fallback string is empty in both cases.
    CLI::Option* has_fallback = nullptr;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "get", "Print the value of a key (exit status 1 when it is absent)");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  command->add_option("KEY", options->key, "Key name")->required();
  command->add_flag("--int", options->integer,
                    "Read the value as a 32-bit integer");
  options->has_fallback =
      command
          ->add_option("--default", options->fallback,
                       "Print this when the key is absent (exit status 0)")
          ->type_name("TEXT");
  command->callback([options] {
    const FileOptions& file = options->file;
    bool has_fallback = options->has_fallback->count() > 0;
    // The result is dropped; the call is there to reject a bad default before the file is read, so
    // the mistake shows even when the key exists.
    if (options->integer && has_fallback) {
      IntegerArgument(options->fallback, "--default", kExitUsage);
    }
    // The names are turned into the file's own encoding first, because the lookups compare them
    // with the names stored there.
    std::string section_name =
        ToFileText(file.page(), options->section, "the section name");
    std::string key_name =
        ToFileText(file.page(), options->key, "the key name");
    auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
    Section* section = FindSection(*cfg, section_name);
    Key* key = section ? FindKey(*section, key_name) : nullptr;
    std::string shown;
    if (key == nullptr) {
      // Silent, as a script's test of presence wants.
      if (!has_fallback) throw ToolError(kExitNotFound, "");
      // With --int the fallback is printed in FormatInteger's form rather than as typed. Without
      // it the text goes out unchanged, with no trip through the code page.
      shown = options->integer
                  ? FormatInteger(IntegerArgument(options->fallback,
                                                  "--default", kExitUsage))
                  : options->fallback;
    } else if (options->integer) {
      // The stored value goes through ParseInteger, not through the whole-argument rule that
      // --default has to meet.
      shown = FormatInteger(ParseInteger(key->value));
    } else {
      shown = ToUtf8Text(file.page(), key->value, "the value");
    }
    WriteOutput(shown + "\n");
  });
}

void AddSetCommand(CLI::App& app) {
  struct Options {
    FileOptions file;
    std::string section, key, value;
    bool integer = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "set", "Store a value; creates the file when it does not exist");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  command->add_option("KEY", options->key, "Key name")->required();
  command
      ->add_option("VALUE", options->value,
                   "The value (use -- before one "
                   "that starts with a dash)")
      ->required();
  command->add_flag("--int", options->integer,
                    "Store the value as a 32-bit integer, marked as one");
  command->callback([options] {
    const FileOptions& file = options->file;
    const CodePage& page = file.page();
    std::string section_name =
        ToFileText(page, options->section, "the section name");
    std::string key_name = ToFileText(page, options->key, "the key name");
    // With --int the number is parsed and written out again, so the file gets FormatInteger's
    // spelling and not the user's.
    std::string value = options->integer
                            ? FormatInteger(IntegerArgument(
                                  options->value, "the value", kExitRefused))
                            : ToFileText(page, options->value, "the value");
    // The limits are checked on the converted text, which is what the file will hold, and before
    // the load, so a refused argument leaves nothing created or changed.
    RequireFits(kSectionName, section_name, "the section name");
    RequireFits(kKeyName, key_name, "the key name");
    RequireFits(kKeyValue, value, "the value");

    auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kCreate);
    // The records are looked up inside the edit because it may refresh them from the file first;
    // pointers found earlier could then be stale.
    EditCfgOrThrow(*cfg, [&] {
      Section* section = FindSection(*cfg, section_name);
      if (section == nullptr) section = AddSection(*cfg, section_name);
      Key* key = FindKey(*section, key_name);
      if (key == nullptr) key = AddKey(*cfg, *section, key_name);
      // The names take the letter case given here, as the library's setter
      // does.
      RenameSection(*cfg, *section, section_name);
      RenameKey(*section, *key, key_name);
      key->value = value;
      // Setting without --int also clears the integer mark an existing key had.
      key->attribute = options->integer ? 1 : 0;
    });
  });
}

}  // namespace morvalt
