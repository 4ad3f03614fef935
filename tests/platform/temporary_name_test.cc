// Temporary names: each is claimed by its own target's name alone, long
// names with a common start included, and stays within the length that
// fits every file system.

#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace morvalt {
namespace {

TEST(TemporaryNameTest, EachNameClaimsOnlyItsOwnTemporaries) {
  const std::string common(70, '0');
  const struct {
    std::string name;
    std::string other;  // a name that must not claim the first's temporary
  } kCases[] = {
      {"c.cfg", "d.cfg"},
      {"c.cfg", "c.cf"},
      {std::string(64, 'x'), std::string(63, 'x')},
      {std::string(64, 'x'), std::string(65, 'x')},
      // Longer than what a temporary name keeps, the same first 70 bytes.
      {common + "A.cfg", common + "B.cfg"},
      {common + "A.cfg", common + "A.cfg2"},
  };
  for (const auto& c : kCases) {
    const std::string temporary = TemporaryNameFor("", c.name);
    EXPECT_TRUE(IsTemporaryNameFor(temporary, c.name)) << temporary;
    EXPECT_FALSE(IsTemporaryNameFor(temporary, c.other)) << temporary;
    EXPECT_FALSE(IsTemporaryNameFor(TemporaryNameFor("", c.other), c.name))
        << c.other;
    EXPECT_LE(temporary.size(),
              1 + 64 + 1 + 16 + std::string(".morvalt-tmp").size())
        << temporary;
    EXPECT_FALSE(IsTemporaryNameFor(c.name, c.name));
  }
}

TEST(TemporaryNameTest, KeepsTheFolderAndIsNeverTheSameTwice) {
  const std::string first = TemporaryNameFor("/srv/app/", "app.cfg");
  const std::string second = TemporaryNameFor("/srv/app/", "app.cfg");
  EXPECT_EQ(first.rfind("/srv/app/.app.cfg.", 0), 0u) << first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsTemporaryNameFor(first.substr(9), "app.cfg"));
}

}  // namespace
}  // namespace morvalt
