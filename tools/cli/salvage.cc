// morvalt salvage BAD --output NEW: what a damaged file still holds, written
// to a new file, with a report of what was kept and what was lost. BAD is
// only read.

#include "persist/salvage.h"

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "persist/file_check.h"
#include "platform/file_system.h"
#include "system/tool_error.h"
#include "system/windows_text.h"

namespace morvalt {
namespace {

std::string Count(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string SalvageReport(const std::string& bad, const std::string& out,
                          const SalvagedCfg& salvaged) {
  std::string report;
  auto line = [&report](const char* label, const std::string& value) {
    report += label;
    report += value + "\n";
  };
  line("salvaged:    ", bad + " -> " + out);
  line("kept:        ", Count(salvaged.sections(), "section") + ", " +
                            Count(salvaged.keys(), "key"));
  const size_t unread = salvaged.body_size - salvaged.body_read;
  line("body:        ",
       Count(salvaged.body_size, "byte") +
           (unread == 0 ? ", all read"
                        : ", " + std::to_string(unread) + " of them unread") +
           (salvaged.body_damage.empty() ? "" : ": " + salvaged.body_damage));
  const size_t dropped = salvaged.text_inflated - salvaged.text_kept;
  line("text:        ",
       std::to_string(salvaged.text_inflated) + " of " +
           Count(salvaged.text_length, "byte") + " inflated, " +
           (salvaged.whole() ? std::string("all kept")
                             : std::to_string(salvaged.text_kept) + " kept") +
           (dropped == 0 ? ""
                         : " (" + std::to_string(dropped) +
                               " after the last complete record dropped)"));
  line("password:    ", salvaged.password.empty() ? "no" : "yes");
  if (salvaged.block_damaged) {
    line("note:        ",
         std::string("the password block is damaged; the text was read ") +
             (salvaged.password.empty() ? "without a password"
                                        : "with the password given"));
  }
  if (salvaged.body_damage.empty() &&
      salvaged.raw_inflated != salvaged.text_length) {
    line("note:        ",
         "the body inflates to " + Count(salvaged.raw_inflated, "byte") +
             " where the header gives " + std::to_string(salvaged.text_length));
  }
  if (!salvaged.text_recognised && salvaged.text_inflated > 0) {
    line("note:        ",
         "the text does not start as a configuration's does; it is damaged "
         "from its first bytes");
  }
  return report;
}

[[noreturn]] void ThrowExists(const std::string& out) {
  throw ToolError(ErrorKind::kCannotWrite,
                  out + " exists already; salvage writes a new file only");
}

struct SalvageOptions {
  FileOptions file;
  std::string output;
};

void RunSalvage(const SalvageOptions& options) {
  const FileOptions& file = options.file;
  const std::string& out = options.output;
  // The new file's native name goes to the library, which makes the cfg
  // that EditCfgOrThrow writes.
  const std::string native_out = NativeFileName(out, ErrorKind::kCannotWrite);
  if (PathExists(native_out)) ThrowExists(out);
  FileIdentity read_from;
  const std::string bytes = ReadFileOrThrow(file.path, &read_from);
  // The header must be read to tell the parts apart; a sound password
  // block asks for its password as opening does, otherwise a given one is
  // tried on the text.
  FileCheck parts;
  const bool parts_sound = CheckFileParts(bytes, &parts);
  if (!parts.facts.header_read) {
    throw ToolError(ErrorKind::kDamaged, file.path,
                    parts.problems.front().what + "; nothing can be salvaged");
  }
  std::string password;
  bool given = true;
  if (parts_sound && parts.facts.has_password) {
    password = file.passwords().ForProtectedFile(file.path);
  } else {
    given = file.passwords().Given(&password);
  }
  SalvagedCfg salvaged;
  Status status = SalvageCfgFile(bytes, password, native_out, &salvaged);
  if (status.code() == Status::Code::kWrongPassword && !given) {
    // The block was found behind the body's stream: it has a password.
    password = file.passwords().ForProtectedFile(file.path);
    salvaged = SalvagedCfg();
    status = SalvageCfgFile(bytes, password, native_out, &salvaged);
  }
  if (!status.ok()) ThrowStatus(status, file.path);
  if (salvaged.text_kept == 0 && salvaged.text_inflated > 0) {
    // Not even the file memo is whole: a new empty file would only stand
    // in the way of the next try. Most likely the text was scrambled with
    // another password than the one tried, which no block tells (a
    // mistyped one may still unscramble the first tag right).
    if (salvaged.text_recognised) {
      throw ToolError(ErrorKind::kDamaged, file.path,
                      std::string("no record of the text is complete, so "
                                  "nothing is salvaged") +
                          (salvaged.password.empty()
                               ? ""
                               : "; if the password given is mistyped, "
                                 "give the right one"));
    }
    throw ToolError(
        given ? ErrorKind::kDamaged : ErrorKind::kPassword, file.path,
        std::string("the text does not start as a configuration's does ") +
            (given ? "with the password given, so nothing is salvaged"
                   : "without a password; if it has one, give it with "
                     "--password-file or MORVALT_PASSWORD"));
  }
  // One write of the new file under its lock; a file that appeared at
  // NEW meanwhile (the password prompt can take a while) is never written
  // over. NEW holds what BAD held, so it is open to no one BAD is not: it
  // is made like the very file the bytes were read from.
  if (!WriteNewCfgLike(*salvaged.cfg,
                       NativeFileName(file.path, ErrorKind::kCannotRead),
                       read_from)) {
    ThrowExists(out);
  }
  WriteOutput(SalvageReport(file.path, out, salvaged));
}

}  // namespace

void AddSalvageCommand(CLI::App& app) {
  auto options = std::make_shared<SalvageOptions>();
  CLI::App* command = app.add_subcommand(
      "salvage",
      "Write every complete record of a damaged file to a new file, and "
      "report what was lost");
  AddFileOptions(command, &options->file);
  command
      ->add_option("-o,--output", options->output,
                   "The new file to write (it must not exist)")
      ->type_name("PATH")
      ->required();
  command->callback([options] { RunSalvage(*options); });
}

}  // namespace morvalt
