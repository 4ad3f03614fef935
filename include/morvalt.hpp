// Morvalt for C++17 hosts, header-only over the exports of morvalt.h and
// morvalt_ext.h: a move-only Config that closes itself, typed values,
// ranges over sections and keys, edits that save once, and exceptions.

#ifndef MORVALT_HPP_
#define MORVALT_HPP_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "morvalt.h"
#include "morvalt_ext.h"

namespace morvalt {
// The library's own code has a namespace morvalt with classes of the same
// names; the inline namespace gives this header's inline functions mangled
// names of their own, so a program linking the library's objects statically
// (its tests do) keeps one definition of each.
inline namespace cpp {

// Why a call failed; the kinds of morvalt_last_error.
enum class ErrorKind {
  kNotFound = MORVALT_NOT_FOUND,
  kWrongPassword = MORVALT_WRONG_PASSWORD,
  kNotAConfiguration = MORVALT_NOT_A_CONFIGURATION,
  kCannotRead = MORVALT_CANNOT_READ,
  kCannotWrite = MORVALT_CANNOT_WRITE,
  kLocked = MORVALT_LOCKED,
  kInvalidText = MORVALT_INVALID_TEXT,
  kOutOfMemory = MORVALT_OUT_OF_MEMORY,
  kInvalidHandle = MORVALT_INVALID_HANDLE,
};

// A failed call: its kind, the file it concerned and a one-line message.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, std::string path, const std::string& message)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  ErrorKind kind_;
  std::string path_;
};

namespace detail {

// A zero-terminated copy of a view, for the exports.
class CText {
 public:
  explicit CText(std::string_view text) : text_(text) {}
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// Throws what the thread's last error says, when it says anything.
inline void ThrowIfFailed(const std::string& path) {
  char message[512];
  const int kind = morvalt_last_error(nullptr, message, sizeof message);
  if (kind != MORVALT_NO_ERROR) {
    throw Error(static_cast<ErrorKind>(kind), path, message);
  }
}

}  // namespace detail

class Config;
class Section;

namespace detail {

// An input iterator over a position walk. `Item` reads the record at the
// position and moves it on with `bool Next(__POSITION*&)`, false once the
// walk has ended; `First()` gives the walk's first position.
template <class Item>
class WalkIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Item;
  using difference_type = std::ptrdiff_t;
  using pointer = const Item*;
  using reference = const Item&;

  WalkIterator() = default;
  WalkIterator(const Item& item, __POSITION* first)
      : item_(item), position_(first), done_(false) {
    Step();
  }
  const Item& operator*() const { return item_; }
  const Item* operator->() const { return &item_; }
  WalkIterator& operator++() {
    Step();
    return *this;
  }
  // Only the end is ever compared with: two iterators are equal when both
  // or neither have ended.
  bool operator==(const WalkIterator& other) const {
    return done_ == other.done_;
  }
  bool operator!=(const WalkIterator& other) const { return !(*this == other); }

 private:
  void Step() { done_ = position_ == nullptr || !item_.Next(position_); }

  Item item_;
  __POSITION* position_ = nullptr;
  bool done_ = true;
};

// The records of a walk, in file order; `first` names where it starts.
template <class Item>
class WalkRange {
 public:
  explicit WalkRange(const Item& first) : first_(first) {}
  WalkIterator<Item> begin() const {
    return WalkIterator<Item>(first_, first_.First());
  }
  WalkIterator<Item> end() const { return WalkIterator<Item>(); }

 private:
  Item first_;
};

}  // namespace detail

// A key met in a walk. Its texts stay valid as the exports' texts do: until
// the field is stored again, the key erased or the configuration closed.
class Entry {
 public:
  Entry() = default;
  std::string_view name() const { return name_; }
  std::string_view value() const { return value_; }
  bool is_integer() const { return integer_; }
  std::string memo() const { return cfgGetKeyMemo(handle_, section_, name_); }

 private:
  friend class Section;
  friend class detail::WalkIterator<Entry>;
  friend class detail::WalkRange<Entry>;
  Entry(unsigned long handle, const char* section)
      : handle_(handle), section_(section) {}
  __POSITION* First() const {
    return cfgFindFistKeyPosition(handle_, section_);
  }
  bool Next(__POSITION*& position) {
    // The attribute is left alone only when there was no key to read.
    int attribute = -1;
    cfgFindNextKey(handle_, section_, position, name_, value_, attribute);
    integer_ = attribute == 1;
    return attribute != -1;
  }

  unsigned long handle_ = 0;
  const char* section_ = "";
  const char* name_ = "";
  const char* value_ = "";
  bool integer_ = false;
};

using KeyRange = detail::WalkRange<Entry>;

// A section met in a walk; its name stays valid as the exports' texts do.
class Section {
 public:
  Section() = default;
  std::string_view name() const { return name_; }
  std::string memo() const { return cfgGetSectionMemo(handle_, name_); }
  KeyRange Keys() const { return KeyRange(Entry(handle_, name_)); }

 private:
  friend class Config;
  friend class detail::WalkIterator<Section>;
  friend class detail::WalkRange<Section>;
  explicit Section(unsigned long handle) : handle_(handle) {}
  __POSITION* First() const { return cfgFindFirstSectionPosition(handle_); }
  bool Next(__POSITION*& position) {
    const char* name = cfgFindNextSection(handle_, position);
    if (name == nullptr) return false;
    name_ = name;
    return true;
  }

  unsigned long handle_ = 0;
  const char* name_ = "";
};

using SectionRange = detail::WalkRange<Section>;

// An open configuration, closed by the destructor. Every change saves the
// file (inside Edit: changes the records, saved at its end) and throws
// Error when the save fails or when what it names does not exist.
class Config {
 public:
  static Config Open(const std::string& path,
                     const std::string& password = "") {
    const unsigned long handle = cfgOpenFile(path.c_str(), password.c_str());
    if (handle == 0 || handle == 1) {
      detail::ThrowIfFailed(path);
      throw Error(
          handle == 1 ? ErrorKind::kWrongPassword : ErrorKind::kCannotRead,
          path, "cannot open " + path);
    }
    return Config(handle, path);
  }

  Config(Config&& other) noexcept
      : handle_(std::exchange(other.handle_, 0)),
        path_(std::move(other.path_)) {}
  Config& operator=(Config&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, 0);
      path_ = std::move(other.path_);
    }
    return *this;
  }
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
  ~Config() { Close(); }

  unsigned long handle() const { return handle_; }
  const std::string& path() const { return path_; }

  // Values.
  std::optional<std::string> Get(std::string_view section,
                                 std::string_view key) const {
    const char* value = Find(section, key);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback) const {
    const char* value = Find(section, key);
    return value != nullptr ? std::string(value) : std::string(fallback);
  }
  std::optional<std::int32_t> GetInt(std::string_view section,
                                     std::string_view key) const {
    if (Find(section, key) == nullptr) return std::nullopt;
    return GetInt(section, key, 0);
  }
  std::int32_t GetInt(std::string_view section, std::string_view key,
                      std::int32_t fallback) const {
    const detail::CText s(section), k(key);
    return static_cast<std::int32_t>(cfgGetValue(handle_, s.c_str(), k.c_str(),
                                                 static_cast<long>(fallback)));
  }
  void Set(std::string_view section, std::string_view key,
           std::string_view text) {
    const detail::CText s(section), k(key), v(text);
    Check(cfgSetValue(handle_, s.c_str(), k.c_str(), v.c_str(), 0));
  }
  // A string literal is a text, not a number.
  void Set(std::string_view section, std::string_view key, const char* text) {
    Set(section, key, std::string_view(text));
  }
  void Set(std::string_view section, std::string_view key, std::int32_t value) {
    const detail::CText s(section), k(key);
    Check(cfgSetValue(handle_, s.c_str(), k.c_str(), static_cast<long>(value)));
  }

  // Memos of the file, a section and a key.
  std::string Memo() const { return cfgGetMemo(handle_); }
  void SetMemo(std::string_view memo) {
    const detail::CText m(memo);
    cfgSetMemo(handle_, m.c_str());
    detail::ThrowIfFailed(path_);
  }
  std::string SectionMemo(std::string_view section) const {
    const detail::CText s(section);
    return cfgGetSectionMemo(handle_, s.c_str());
  }
  void SetSectionMemo(std::string_view section, std::string_view memo) {
    const detail::CText s(section), m(memo);
    cfgSetSectionMemo(handle_, s.c_str(), m.c_str());
    detail::ThrowIfFailed(path_);
  }
  std::string KeyMemo(std::string_view section, std::string_view key) const {
    const detail::CText s(section), k(key);
    return cfgGetKeyMemo(handle_, s.c_str(), k.c_str());
  }
  void SetKeyMemo(std::string_view section, std::string_view key,
                  std::string_view memo) {
    const detail::CText s(section), k(key), m(memo);
    cfgSetKeyMemo(handle_, s.c_str(), k.c_str(), m.c_str());
    detail::ThrowIfFailed(path_);
  }

  // Erasing (a missing section, or a missing key of an existing section, is
  // not an error; a key of a missing section is) and renaming.
  void Erase(std::string_view section) {
    const detail::CText s(section);
    Check(cfgEraseSection(handle_, s.c_str()));
  }
  void Erase(std::string_view section, std::string_view key) {
    const detail::CText s(section), k(key);
    Check(cfgEraseKey(handle_, s.c_str(), k.c_str()));
  }
  void RenameSection(std::string_view from, std::string_view to) {
    const detail::CText f(from), t(to);
    cfgEditSectionName(handle_, f.c_str(), t.c_str());
    detail::ThrowIfFailed(path_);
  }
  void RenameKey(std::string_view section, std::string_view from,
                 std::string_view to) {
    const detail::CText s(section), f(from), t(to);
    cfgEditKeyName(handle_, s.c_str(), f.c_str(), t.c_str());
    detail::ThrowIfFailed(path_);
  }
  void SetPassword(std::string_view password) {
    const detail::CText p(password);
    Check(cfgSetPassword(handle_, p.c_str()));
  }

  // Walks, in file order.
  SectionRange Sections() const { return SectionRange(Section(handle_)); }

  // Runs `changes(*this)` as one edit: one save at the end. An exception
  // from `changes` or a failed save leaves records and file as before and
  // propagates (the save's failure as Error). The file stays locked while
  // `changes` runs, so keep it short.
  template <class F>
  void Edit(F&& changes) {
    if (morvalt_edit_begin(handle_) == 0) Fail();
    try {
      std::forward<F>(changes)(*this);
    } catch (...) {
      morvalt_edit_cancel(handle_);
      throw;
    }
    if (morvalt_edit_commit(handle_) == 0) Fail();
  }

  // Whether another process changed the file since this configuration last
  // read or wrote it; a cheap look.
  bool Changed() const { return morvalt_changed(handle_) != 0; }
  // Waits up to `timeout` for such a change; true (at once when it changed
  // already) once the configuration has refreshed.
  bool WaitForChange(std::chrono::milliseconds timeout) {
    // The C call takes 32 bits of milliseconds on every platform; the
    // library waits about 24 days at most anyway.
    const long long ms = std::clamp<long long>(timeout.count(), 0, 0x7fffffff);
    const int woken =
        morvalt_wait_for_change(handle_, static_cast<unsigned long>(ms));
    if (woken == 0) detail::ThrowIfFailed(path_);
    return woken != 0;
  }

 private:
  Config(unsigned long handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}

  void Close() noexcept {
    if (handle_ != 0) cfgClose(handle_);
    handle_ = 0;
  }

  const char* Find(std::string_view section, std::string_view key) const {
    const detail::CText s(section), k(key);
    return cfgGetValue(handle_, s.c_str(), k.c_str(),
                       static_cast<const char*>(nullptr));
  }

  [[noreturn]] void Fail() const {
    detail::ThrowIfFailed(path_);
    throw Error(ErrorKind::kCannotWrite, path_, "cannot save " + path_);
  }
  void Check(bool done) const {
    if (!done) Fail();
  }

  unsigned long handle_ = 0;
  std::string path_;
};

}  // namespace cpp
}  // namespace morvalt

#endif  // MORVALT_HPP_
