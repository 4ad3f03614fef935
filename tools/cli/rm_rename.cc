// morvalt rm and morvalt rename: erasing and renaming sections and keys.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "persist/tags.h"
#include "platform/nocase.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// Erases or renames a section or a key. Each command has an optional last argument whose presence,
// read from its CLI11 option, picks the key level over the section level. The target is looked up
// inside the function passed to EditCfgOrThrow, so it is found in the configuration being changed
// and no reference from before the edit is kept. A rename also checks for a clash with another
// name there, before it changes anything.
struct RmOptions {
  FileOptions file;
  WriteOptions write;
  std::string section, key;
  CLI::Option* has_key = nullptr;
};

void RunRm(const RmOptions& options) {
  const FileOptions& file = options.file;
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  EditCfgOrThrow(*cfg, options.write.For(file.page()), [&] {
    Section& section = RequireSection(*cfg, file.page(), options.section);
    // Goes by the count, not by an empty text: an empty KEY argument, as from an unset shell
    // variable in quotes, is looked up as a key and does not erase the whole section.
    if (options.has_key->count() > 0) {
      Key& key =
          RequireKey(*cfg, section, file.page(), options.section, options.key);
      RemoveKey(*cfg, section, &key);
    } else {
      RemoveSection(*cfg, &section);
    }
  });
}

struct RenameOptions {
  FileOptions file;
  WriteOptions write;
  std::string section, name, new_name;
  bool allow_duplicate = false;
  CLI::Option* has_new_name = nullptr;
};

// The third argument has two meanings. With FILE Main Size Width, name is the key Size and
// new_name is Width; with FILE Main Size, name is itself the new name of the section Main.
void RunRename(const RenameOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  bool key_level = options.has_new_name->count() > 0;
  const std::string& new_name_utf8 =
      key_level ? options.new_name : options.name;
  std::string new_name = ToFileText(page, new_name_utf8, "the new name");
  // Converted and checked at the right level before the load, so a name that does not fit is
  // refused without opening the file.
  RequireFits(key_level ? kKeyName : kSectionName, new_name, "the new name");

  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  EditCfgOrThrow(*cfg, options.write.For(page), [&] {
    Section& section = RequireSection(*cfg, page, options.section);
    if (key_level) {
      Key& key = RequireKey(*cfg, section, page, options.section, options.name);
      if (!options.allow_duplicate) {
        for (const Key& other : section.keys) {
          // Compared by address, so the key is not taken for its own duplicate. That allows a
          // change of letter case alone, such as size to Size.
          if (&other != &key && NamesMatch(other.name, new_name)) {
            throw ToolError(ErrorKind::kRefused, file.path,
                            "section " + Quoted(options.section) +
                                " has a key " + Quoted(new_name_utf8) +
                                " already (--allow-duplicate renames all "
                                "the same)");
          }
        }
      }
      RenameKey(section, key, new_name);
    } else {
      if (!options.allow_duplicate) {
        for (const Section& other : cfg->sections) {
          // The same exception for the section being renamed: only a different section with a
          // matching name stops the rename.
          if (&other != &section && NamesMatch(other.name, new_name)) {
            throw ToolError(ErrorKind::kRefused, file.path,
                            "a section " + Quoted(new_name_utf8) +
                                " exists already (--allow-duplicate "
                                "renames all the same)");
          }
        }
      }
      RenameSection(*cfg, section, new_name);
    }
  });
}

}  // namespace

void AddRmCommand(CLI::App& app) {
  auto options = std::make_shared<RmOptions>();
  CLI::App* command =
      app.add_subcommand("rm", "Erase a section with all its keys, or one key");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  // Optional on purpose: without it RunRm erases the section and all its keys.
  options->has_key = command->add_option("KEY", options->key, "Key name");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunRm(*options); });
}

void AddRenameCommand(CLI::App& app) {
  auto options = std::make_shared<RenameOptions>();
  CLI::App* command = app.add_subcommand(
      "rename",
      "Rename a section (FILE SECTION NEWNAME) or a key (FILE SECTION KEY "
      "NEWNAME)");
  AddFileOptions(command, &options->file);
  command->add_option("SECTION", options->section, "Section name")->required();
  command
      ->add_option("KEY_OR_NEWNAME", options->name,
                   "The new section name, or the key to rename")
      ->required();
  // The handle is kept because RunRename needs to know that the argument was given, even if it is
  // empty.
  options->has_new_name =
      command->add_option("NEWNAME", options->new_name, "The new key name");
  command->add_flag("--allow-duplicate", options->allow_duplicate,
                    "Rename even when another section (or key of the "
                    "section) has the new name");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunRename(*options); });
}

}  // namespace morvalt
