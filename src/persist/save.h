// Writing an open configuration to its file, whole, in the current format.

#ifndef MORVALT_PERSIST_SAVE_H_
#define MORVALT_PERSIST_SAVE_H_

#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// Rewrites the file named by `cfg.path` from all records, atomically.
// On failure the file keeps its old content and the records are untouched,
// so the next successful save writes every change. With `remove_leftovers`
// the temporary files that killed saves of this file left behind are
// removed too; only the holder of the file's lock may ask for it.
// `written`, when given, receives the identity of the file written.
Status SaveCfg(const Config& cfg, bool remove_leftovers = false,
               FileIdentity* written = nullptr);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_SAVE_H_
