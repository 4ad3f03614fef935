// Opening a path that is not open yet: creating the empty file of a new
// path, or reading an existing file of either format version.

#ifndef MORVALT_PERSIST_OPEN_H_
#define MORVALT_PERSIST_OPEN_H_

#include <memory>
#include <string>

#include "platform/file_lock.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// Opens `path` with `password` and stores the registered configuration in
// `*cfg`; the caller has made sure that no registered configuration has
// this path (FindOpenCfg). Fails with kWrongPassword when the password
// differs from the file's, kCorrupt for
// a file that is not a configuration file or is damaged, kRefused for a
// password the format cannot store (on a new path or a version 1.0 file),
// and kIoError when the file cannot be read or created. On failure nothing
// is registered and nothing is left on disk.
Status OpenCfg(const std::string& path, const std::string& password,
               Config** cfg);

// Reads the file `lock` holds (at `path`) as a configuration file into
// `*file`, no further than its header allows (CfgFileLimit, file_image.h):
// a file with a wrong header costs the read of its first bytes, a version
// 2.0 file longer than its header says is refused (kCorrupt) without
// reading its body, and of a version 1.0 file only what the header allows
// is read. The usual file, up to 64 KiB, takes one read.
Status ReadLockedCfgFile(const FileLock& lock, const std::string& path,
                         std::string* file);

// Reads the configuration in `*file`, the image of the file at `path`, with
// `password` into a new, unregistered `*cfg`, with the refusals of OpenCfg.
// `*file` is released as soon as its body is inflated.
Status ReadCfgImage(std::string* file, const std::string& path,
                    const std::string& password, std::unique_ptr<Config>* cfg);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_OPEN_H_
