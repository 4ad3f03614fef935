// DrawRandomKey on POSIX: getrandom, else /dev/urandom, else what the
// process itself can tell.

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/random_key.h"

namespace morvalt {
namespace {

// Fills `bytes` from `fd` or fails.
bool ReadFully(int fd, unsigned char* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(fd, bytes + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<size_t>(got);
  }
  return true;
}

bool FromSystem(unsigned char* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // ENOSYS on an old kernel, say
    filled += static_cast<size_t>(got);
  }
  if (filled == size) return true;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool read = ReadFully(fd, bytes, size);
  ::close(fd);
  return read;
}

}  // namespace

RandomKey DrawRandomKey() {
  unsigned char bytes[16];
  RandomKey key;
  if (FromSystem(bytes, sizeof bytes)) {
    std::memcpy(&key.k0, bytes, 8);
    std::memcpy(&key.k1, bytes + 8, 8);
    return key;
  }
  // No random source (a chroot without /dev): weaker, but still one key
  // per process that a file's author cannot know in advance.
  static const int kOnTheStack = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  key.k0 = static_cast<uint64_t>(now.count()) ^
           reinterpret_cast<uintptr_t>(&kOnTheStack);
  key.k1 = (static_cast<uint64_t>(::getpid()) << 32) ^
           reinterpret_cast<uintptr_t>(&key) ^
           static_cast<uint64_t>(
               std::chrono::system_clock::now().time_since_epoch().count());
  return key;
}

}  // namespace morvalt
