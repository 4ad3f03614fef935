// Whole-file bytes for the tests: read, write, and whether a path exists.

#ifndef MORVALT_TESTS_SUPPORT_FILE_BYTES_H_
#define MORVALT_TESTS_SUPPORT_FILE_BYTES_H_

#include <string>

namespace morvalt_test {

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Replaces the file's content with `bytes`, creating it when missing.
void WriteBytes(const std::string& path, const std::string& bytes);
// Whether anything is there; on POSIX a dangling symbolic link counts.
bool Exists(const std::string& path);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_FILE_BYTES_H_
