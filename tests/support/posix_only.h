// Whether the tests run on a POSIX system. A case of POSIX behaviour inside
// a file both builds compile skips elsewhere, saying why:
//   if (!kPosix) GTEST_SKIP() << "reason";
// Whole files of POSIX behaviour are named *_posix_test.cc instead.

#ifndef MORVALT_TESTS_SUPPORT_POSIX_ONLY_H_
#define MORVALT_TESTS_SUPPORT_POSIX_ONLY_H_

namespace morvalt_test {

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_POSIX_ONLY_H_
