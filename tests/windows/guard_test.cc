// The guard every export of the DLL ends in: an exception thrown inside an
// export becomes the export's failure result.

#include "api/guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace morvalt {
namespace {

// Exports in the shape of the library's own.
int g_steps = 0;

unsigned long Opens(bool fail) try {
  ++g_steps;
  if (fail) throw std::bad_alloc();
  return 42;
} catch (...) {
  return OnExportException(0ul);
}

const char* Reads(const char* fallback, bool fail) try {
  if (fail) throw std::string("not even an exception class");
  return "value";
} catch (...) {
  return OnExportException(fallback);
}

void Changes(bool fail) try {
  ++g_steps;  // what happened before the exception stays done
  if (fail) throw std::length_error("too long");
  ++g_steps;
} catch (...) {
  OnExportException();
}

TEST(GuardTest, ResultsPassThrough) {
  EXPECT_EQ(Opens(false), 42ul);
  EXPECT_STREQ(Reads("fallback", false), "value");
  g_steps = 0;
  Changes(false);
  EXPECT_EQ(g_steps, 2);
}

TEST(GuardTest, AnExceptionGivesTheFailureResult) {
  g_steps = 0;
  EXPECT_EQ(Opens(true), 0ul);
  EXPECT_EQ(g_steps, 1);
  static const char kFallback[] = "fallback";
  EXPECT_EQ(Reads(kFallback, true), kFallback);
  g_steps = 0;
  EXPECT_NO_THROW(Changes(true));
  EXPECT_EQ(g_steps, 1);
}

}  // namespace
}  // namespace morvalt
