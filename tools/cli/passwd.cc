// morvalt passwd FILE: replace or remove the password.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "persist/file_image.h"
#include "system/tool_error.h"

namespace morvalt {
namespace {

// Replaces the password of a file. The file is loaded with its present password first, then the
// new one is read and tested for encoding, and only then does an edit put it into the
// configuration for writing.
struct PasswdOptions {
  FileOptions file;
  WriteOptions write;
  std::string new_password_file;
};

void RunPasswd(const PasswdOptions& options) {
  const FileOptions& file = options.file;
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  std::string password =
      ReadNewPassword(options.new_password_file, file.path, file.page());
  // The encoded block is not used afterwards. Building it shows whether the password can be
  // encoded at all, so a failure is reported with the file's name before the edit begins.
  std::string block;
  Status status = EncodePasswordBlock(password, &block);
  if (!status.ok()) ThrowStatus(status, file.path);
  // The edit changes nothing but the password field; sections, keys and memos are not touched by
  // it.
  EditCfgOrThrow(*cfg, options.write.For(file.page()),
                 [&] { cfg->password = password; });
}

}  // namespace

void AddPasswdCommand(CLI::App& app) {
  auto options = std::make_shared<PasswdOptions>();
  CLI::App* command = app.add_subcommand(
      "passwd", "Set a new password (the empty password removes it)");
  AddFileOptions(command, &options->file);
  command
      ->add_option("--new-password-file", options->new_password_file,
                   "Read the new password from this file (\"-\": standard "
                   "input; one trailing line break is not part of it)")
      ->type_name("PATH");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunPasswd(*options); });
}

}  // namespace morvalt
