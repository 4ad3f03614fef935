// The tagged body text that carries a whole configuration: built from the
// records, and parsed back into them.

#ifndef MORVALT_PERSIST_BODY_TEXT_H_
#define MORVALT_PERSIST_BODY_TEXT_H_

#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// The body text of `cfg`: the file memo element, then per section its name
// and memo elements followed by each key's name, value, attribute and memo
// elements, every element written even when empty.
std::string BuildBodyText(const Config& cfg);

// Fills `cfg`, which must have an empty memo and no sections, from `text`.
// The empty text is the empty configuration. Refuses, with `cfg` left
// partly filled for the caller to discard, a text with a missing closing
// tag, one at which no element can be read (stray characters, an element
// before the section or key it belongs to), and a key value, attribute or
// memo between a section name and that section's first key.
Status ParseBodyText(std::string_view text, Config& cfg);

// A text that arrives from the front while it is parsed. Its storage may
// move to a larger place while it arrives; the places it left stay readable
// until the reader settles.
class ArrivingText {
 public:
  virtual ~ArrivingText() = default;
  // Where the text is now; another place only after a WaitFor.
  virtual const char* data() const = 0;
  // Waits until at least `length` bytes have arrived or the whole text has,
  // and returns how many have. Never returns fewer than before.
  virtual size_t WaitFor(size_t length) = 0;
  // The reader holds nothing of the places the text has left: they may be
  // freed. Returns where the text is now.
  virtual const char* Settle() { return data(); }
};

// Parses `text` as it arrives, with exactly the result ParseBodyText of the
// whole text would give.
Status ParseBodyText(ArrivingText& text, Config& cfg);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_BODY_TEXT_H_
