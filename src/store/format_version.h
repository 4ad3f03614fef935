// Which of the two file formats a configuration was read in. Every save
// writes version 2.0; a version 1.0 file is read as it is.

#ifndef MORVALT_STORE_FORMAT_VERSION_H_
#define MORVALT_STORE_FORMAT_VERSION_H_

namespace morvalt {

enum class FormatVersion {
  kVersion10,  // "QRNCFG v1.0": no password block, a decimal text length
  kVersion20,  // "QRNCFG v2.0": base-127 lengths and a password block
};

}  // namespace morvalt

#endif  // MORVALT_STORE_FORMAT_VERSION_H_
