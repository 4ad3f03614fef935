// Helpers of the export tests: file watches, walks, bytes deflate cannot
// shrink.

#include "api/api_fixture.h"

#include <sys/stat.h>

#include <utility>

#include "support/file_bytes.h"

namespace morvalt_test {

// Compares a file as it is now with a snapshot taken at construction, and turns the
// handle-and-position walk exports into vectors and text that tests can compare. Dump is built on
// SectionNames and Keys, which copy every name and value into strings, so their results outlast
// later changes to the configuration. A snapshot reads bytes only from a regular file; for a
// missing file or a folder they stay empty.
FileWatch::FileWatch(std::string path) : path_(std::move(path)) {
  struct stat info;
  exists_ = ::stat(path_.c_str(), &info) == 0;
  inode_ = exists_ ? info.st_ino : 0;
  if (exists_ && S_ISREG(info.st_mode)) bytes_ = ReadBytes(path_);
}

bool FileWatch::Untouched() const {
  struct stat info;
  bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists != exists_) return false;
  if (!exists) return true;
  // Checked before the bytes, so a file replaced by one with the same contents still counts as
  // touched.
  if (info.st_ino != inode_) return false;
  return !S_ISREG(info.st_mode) || ReadBytes(path_) == bytes_;
}

bool FileWatch::Rewritten() const {
  // A file deleted since is not rewritten, and one overwritten in place with other bytes is
  // neither Rewritten nor Untouched.
  struct stat info;
  if (::stat(path_.c_str(), &info) != 0) return false;
  return !exists_ || info.st_ino != inode_;
}

std::vector<std::string> SectionNames(unsigned long handle) {
  std::vector<std::string> names;
  __POSITION* position = cfgFindFirstSectionPosition(handle);
  while (position != nullptr) {
    const char* name = cfgFindNextSection(handle, position);
    // A refused step gives null, from which no std::string may be built.
    if (name == nullptr) break;
    names.push_back(name);
  }
  return names;
}

std::vector<KeyEntry> Keys(unsigned long handle, const char* section) {
  std::vector<KeyEntry> keys;
  __POSITION* position = cfgFindFistKeyPosition(handle, section);
  while (position != nullptr) {
    __POSITION* before = position;
    const char* name = nullptr;
    const char* value = nullptr;
    int attribute = -1;
    cfgFindNextKey(handle, section, position, name, value, attribute);
    if (position == before) break;  // refused: the walk would never end
    keys.push_back({name, value, attribute});
  }
  return keys;
}

std::string Dump(unsigned long handle) {
  std::string dump = std::string("memo[") + cfgGetMemo(handle) + "]\n";
  for (const std::string& section : SectionNames(handle)) {
    dump += "section[" + section + "] memo[" +
            cfgGetSectionMemo(handle, section.c_str()) + "]\n";
    for (const KeyEntry& key : Keys(handle, section.c_str())) {
      dump += "  key[" + key.name + "] value[" + key.value + "] attribute[" +
              std::to_string(key.attribute) + "] memo[" +
              cfgGetKeyMemo(handle, section.c_str(), key.name.c_str()) + "]\n";
    }
  }
  return dump;
}

std::string Incompressible(size_t size) {
  std::string bytes;
  // The fixed seed gives the same bytes in every run, so a shorter result is a prefix of a longer
  // one.
  unsigned state = 12345;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    // The low bits of this generator repeat after short periods, so the byte comes from bits 16 to
    // 23. Zeros are dropped because callers pass the result on through c_str().
    unsigned char byte = static_cast<unsigned char>(state >> 16);
    if (byte != 0) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace morvalt_test
