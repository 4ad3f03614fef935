// A body text that arrives a few bytes at a time, for checking that the
// parser reads a text still arriving exactly as the whole text.

#ifndef MORVALT_TESTS_SUPPORT_DRIPPING_TEXT_H_
#define MORVALT_TESTS_SUPPORT_DRIPPING_TEXT_H_

#include <algorithm>
#include <string_view>

#include "persist/body_text.h"

namespace morvalt_test {

// Hands over `step` bytes at a time and no sooner than asked for: each wait
// delivers the bytes asked for, rounded up to the next step.
class DrippingText final : public morvalt::ArrivingText {
 public:
  DrippingText(std::string_view text, size_t step) : text_(text), step_(step) {}
  const char* data() const override { return text_.data(); }
  size_t WaitFor(size_t length) override {
    while (arrived_ < length && arrived_ < text_.size()) {
      arrived_ = std::min(text_.size(), arrived_ + step_);
    }
    return arrived_;
  }

 private:
  std::string_view text_;
  size_t step_;
  size_t arrived_ = 0;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_DRIPPING_TEXT_H_
