// Files of both format versions put together here from a body text with
// zlib, independently of the library's writer, so the tests can hand the
// reader files the writer never makes.

#ifndef MORVALT_TESTS_SUPPORT_FORMAT_FILES_H_
#define MORVALT_TESTS_SUPPORT_FORMAT_FILES_H_

#include <string>
#include <string_view>

namespace morvalt_test {

// A version 1.0 header: the magic, four non-zero bytes (which the reader
// must skip rather than take as part of the length), then `length_text`
// from offset 15, cut at 15 characters and zero-padded to 30 bytes.
std::string Version10Header(std::string_view length_text);

// A version 1.0 file: that header, then the body `text` compressed
// unscrambled. Without `length_text` the header gives the text's length.
std::string Version10File(std::string_view length_text, std::string_view text);
std::string Version10File(std::string_view text);

// A version 2.0 file whose body is `text`, any bytes at all, scrambled with
// `password` and compressed; the password block follows when there is a
// password.
std::string Version20File(std::string_view text,
                          const std::string& password = "");

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_FORMAT_FILES_H_
