// Writing an open configuration to its file, whole, in the current format.

#ifndef MORVALT_PERSIST_SAVE_H_
#define MORVALT_PERSIST_SAVE_H_

#include <cstdint>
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
