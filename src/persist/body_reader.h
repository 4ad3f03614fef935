// Turning the body of a file image into records. A large text is parsed
// while a second thread inflates it, so an open of a large file costs
// little more than its inflate.

#ifndef MORVALT_PERSIST_BODY_READER_H_
#define MORVALT_PERSIST_BODY_READER_H_

#include <memory>
#include <string>
#include <string_view>

#include "persist/file_image.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

struct BodyReadResult {
  Status inflated;  // the body's result: a damaged body is refused first
  Status parsed;    // the text's, meaningful once the body inflated
  // NewCfg(path, password, version) as parsed; may be null when the body
  // did not inflate.
  std::unique_ptr<Config> cfg;
};

// A new configuration of `path` and `password` filled from the body of
// `parts`, with exactly the results of InflateBodyText followed by
// ParseBodyText. `*file`, the image `parts` was read from, is released as
// soon as the body is inflated, so that the image and the records are not
// held at once.
BodyReadResult ReadBodyText(const CfgFileParts& parts, std::string* file,
                            std::string_view path, std::string_view password);

// Whether ReadBodyText inflates `parts` on a thread of its own: for a
// header's text length of at least a megabyte that the body could hold, in
// a process that may run on more than one processor (its affinity, not the
// machine's count). Memory follows the text really inflated either way.
bool InflatesAlongside(const CfgFileParts& parts);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_BODY_READER_H_
