// What the POSIX tests of saves and locks need to act as other users: user
// and group numbers, a folder others can reach, a child run as another user,
// and the modes and ACLs of the files they leave.

#ifndef MORVALT_TESTS_PLATFORM_OTHER_USERS_H_
#define MORVALT_TESTS_PLATFORM_OTHER_USERS_H_

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace morvalt_test {

constexpr uid_t kNobody = 65534;
// Users and groups that need not exist: files only carry the numbers.
constexpr uid_t kUser = 1234;
constexpr gid_t kUserGroup = 1234;
constexpr gid_t kSharedGroup = 5678;
constexpr uid_t kThirdUser = 4321;

#define SKIP_UNLESS_ROOT()                                          \
  if (::geteuid() != 0)                                             \
  GTEST_SKIP() << "needs root (to own files as other users and to " \
                  "run as one); CI runs it as root"

// A folder under /tmp that every user can search, as configurations of
// other users' programs are: mkdtemp makes its folders 0700, behind which no
// other user could reach a temporary file even if it were open to all.
class SearchableDir {
 public:
  SearchableDir() {
    std::string pattern = "/tmp/morvalt-ssave-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (!path_.empty()) ::chmod(path_.c_str(), 0755);
  }
  ~SearchableDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  SearchableDir(const SearchableDir&) = delete;
  SearchableDir& operator=(const SearchableDir&) = delete;

  // False when the folder could not be made, or another user could not
  // reach into it.
  bool ok() const {
    struct stat tmp;
    return !path_.empty() && ::stat("/tmp", &tmp) == 0 &&
           (tmp.st_mode & S_IXOTH) != 0;
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Owner {
  uid_t uid;
  gid_t gid;
};

inline struct stat StatOf(const std::string& path) {
  struct stat info = {};
  ::lstat(path.c_str(), &info);
  return info;
}

// Drops the calling (child) process to `uid` with `gid` and the
// supplementary `groups`; false when it could not.
inline bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 &&
         ::setuid(uid) == 0;
}

// Runs `body` in a child process as `uid`, with `gid` and the supplementary
// `groups`; returns its exit status (0 for success), or -1 when the child
// could not drop to that user.
inline int RunAs(uid_t uid, gid_t gid, std::vector<gid_t> groups,
                 const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!BecomeUser(uid, gid, groups)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

inline std::string Mode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The output of a shell command, and whether it succeeded.
inline bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char chunk[512];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    text.append(chunk, got);
  }
  if (output != nullptr) *output = text;
  return ::pclose(pipe) == 0;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

inline std::string AclOf(const std::string& path) {
  std::string acl;
  Shell("getfacl --omit-header " + Quoted(path), &acl);
  return acl;
}

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_PLATFORM_OTHER_USERS_H_
