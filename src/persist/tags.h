// The seven elements of the body text and their tags, in one place for the
// writer, the reader and the checks that refuse texts the format cannot hold.

#ifndef MORVALT_PERSIST_TAGS_H_
#define MORVALT_PERSIST_TAGS_H_

#include <cstddef>
#include <string_view>

namespace morvalt {

struct Element {
  std::string_view open;   // 9 characters
  std::string_view close;  // 10 characters
};

constexpr Element kFileMemo{"<cfg:mem>", "</cfg:mem>"};
constexpr Element kSectionName{"<sec:nam>", "</sec:nam>"};
constexpr Element kSectionMemo{"<sec:mem>", "</sec:mem>"};
constexpr Element kKeyName{"<key:nam>", "</key:nam>"};
constexpr Element kKeyValue{"<key:val>", "</key:val>"};
constexpr Element kKeyAttribute{"<key:att>", "</key:att>"};
constexpr Element kKeyMemo{"<key:mem>", "</key:mem>"};

constexpr size_t kOpenTagSize = 9;
constexpr size_t kCloseTagSize = 10;

// True when `content` can be stored in `element` and read back intact: the
// reader ends a content at the first occurrence of its closing tag.
inline bool FitsElement(const Element& element, std::string_view content) {
  return content.find(element.close) == std::string_view::npos;
}

}  // namespace morvalt

#endif  // MORVALT_PERSIST_TAGS_H_
