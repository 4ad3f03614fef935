// Writing an open configuration to its file, whole, in the current format.

#ifndef MORVALT_PERSIST_SAVE_H_
#define MORVALT_PERSIST_SAVE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "persist/incremental_deflate.h"
#include "platform/file_lock.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// Rewrites the file named by `cfg.path` from all records, atomically. The
// body is compressed from the last checkpoint the previous save of `cfg`
// kept before the first byte that changed, and is byte for byte the body of
// a compression of the whole text.
// On failure the file keeps its old content and the records are untouched,
// so the next successful save writes every change. With `remove_leftovers`
// the temporary files that killed saves of this file left behind are
// removed too; only the holder of the file's lock may ask for it.
// `written`, when given, receives the identity of the file written, and
// `digest` the FileDigest of its bytes.
Status SaveCfg(const Config& cfg, bool remove_leftovers = false,
               FileIdentity* written = nullptr, uint64_t* digest = nullptr);

// SaveCfg in three steps, for a caller that lets other threads read the
// records while the file is compressed and written: TakeSaveSnapshot reads
// all the save needs from the records, WriteSaveSnapshot reads nothing of
// them, and EndSave gives the records what the save leaves for the next.
// One save of a configuration at a time: the snapshot uses what the last
// save kept, and renews it.
struct SaveSnapshot {
  std::string path;
  std::string password;
  std::string text;  // the body text, not scrambled yet
  // What the last save kept, held here: the records may forget it
  // (ForgetSaveMemory) while the snapshot is written.
  std::shared_ptr<void> memory;
  bool remove_leftovers = false;
  // What WriteSaveSnapshot wrote, once it succeeded.
  FileIdentity written;
  uint64_t digest = 0;
};
void TakeSaveSnapshot(const Config& cfg, bool remove_leftovers,
                      SaveSnapshot* snapshot);
Status WriteSaveSnapshot(SaveSnapshot* snapshot);
void EndSave(const Config& cfg, const SaveSnapshot& snapshot) noexcept;

// Makes every save sleep `pause` after its write, with the lock held: for
// the tests of processes and threads taking turns, so that a small
// configuration saves as slowly as a large one. Zero (the default): off.
void SetSlowSavesForTesting(std::chrono::milliseconds pause);

// What the saves of `cfg` keep between them to compress only the part of the
// text a change reaches; made with `spacing` when there is none yet. A save
// forgets it again when its text is too short for a checkpoint.
IncrementalDeflate& SaveMemoryOf(const Config& cfg,
                                 CheckpointSpacing spacing = {});

// Forgets what the last save of `cfg` kept: the next save compresses all of
// its text. For records that changed other than by this process's edits.
void ForgetSaveMemory(const Config& cfg);

// A digest of a file's bytes, to tell two versions of a file apart where
// their identities agree.
uint64_t FileDigest(std::string_view bytes);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_SAVE_H_
