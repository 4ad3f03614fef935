// Scrambling of the body text with the password: byte i is XORed with
// password byte i mod n. The same call scrambles and unscrambles.

#ifndef MORVALT_PERSIST_SCRAMBLE_H_
#define MORVALT_PERSIST_SCRAMBLE_H_

#include <cstddef>
#include <string_view>

namespace morvalt {

// Changes the `length` bytes at `text` in place. An empty password leaves
// them as they are. A scrambled byte may be zero, so the text is counted.
// `at` is where `text` stands in the whole text, for a text done in runs.
void ScrambleBodyText(char* text, size_t length, std::string_view password,
                      size_t at = 0);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_SCRAMBLE_H_
