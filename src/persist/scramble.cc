// The XOR scramble of the body text.

#include "persist/scramble.h"

namespace morvalt {

void ScrambleBodyText(char* text, size_t length, std::string_view password,
                      size_t at) {
  const size_t n = password.size();
  if (n == 0) return;
  size_t p = at % n;
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(text[i] ^ password[p]);
    if (++p == n) p = 0;
  }
}

}  // namespace morvalt
