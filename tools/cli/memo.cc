// morvalt memo FILE [SECTION [KEY]] [--set TEXT]: read or write the memo of
// the file, of a section or of a key.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "persist/tags.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// Prints or replaces one memo: the key's if KEY is given, else the section's if SECTION is given,
// else the file's. Whether --set was given, not whether its text is empty, decides between reading
// and writing. A new text is converted and checked before the file is loaded. Both paths then find
// their target through the same lookup, which the writing path runs inside the edit.
struct MemoOptions {
  FileOptions file;
  WriteOptions write;
  std::string section, key, text;
  CLI::Option* has_section = nullptr;
  CLI::Option* has_key = nullptr;
  CLI::Option* has_text = nullptr;
};

void RunMemo(const MemoOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  bool writing = options.has_text->count() > 0;
  bool at_section = options.has_section->count() > 0;
  bool at_key = options.has_key->count() > 0;
  // The deepest name given picks the element that RequireFits checks the new text against.
  const Element& element = at_key       ? kKeyMemo
                           : at_section ? kSectionMemo
                                        : kFileMemo;
  std::string text;
  if (writing) {
    text = ToFileText(page, options.text, "the memo");
    RequireFits(element, text, "the memo");
  }

  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  // Returns a pointer into the loaded configuration. It is a function, not a pointer taken once,
  // because an edit may refresh the configuration first and an earlier pointer could then be
  // stale.
  auto find_memo = [&]() -> std::string* {
    std::string* memo = &cfg->memo;
    if (at_section) {
      Section& section = RequireSection(*cfg, page, options.section);
      memo = &section.memo;
      // Nested because KEY follows SECTION on the command line, so a key never comes without its
      // section.
      if (at_key) {
        memo =
            &RequireKey(*cfg, section, page, options.section, options.key).memo;
      }
    }
    return memo;
  };
  if (!writing) {
    WriteOutput(ToUtf8Text(page, *find_memo(), "the memo") + "\n");
    return;
  }
  EditCfgOrThrow(*cfg, options.write.For(page), [&] { *find_memo() = text; });
}

}  // namespace

void AddMemoCommand(CLI::App& app) {
  auto options = std::make_shared<MemoOptions>();
  CLI::App* command = app.add_subcommand(
      "memo",
      "Print, or with --set replace, the memo of the file, a "
      "section or a key");
  AddFileOptions(command, &options->file);
  options->has_section =
      command->add_option("SECTION", options->section, "Section name");
  options->has_key = command->add_option("KEY", options->key, "Key name");
  options->has_text =
      command
          ->add_option("--set", options->text,
                       "Replace the memo with TEXT (\"\" empties it)")
          ->type_name("TEXT");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunMemo(*options); });
}

}  // namespace morvalt
