// The tool reads a configuration through symbolic links by the save's link
// rule: root never reads (nor backs up, checks or salvages) a file of its
// own behind another user's link, while links that rule allows still work.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// A user that need not exist: the link only carries the number.
constexpr uid_t kUser = 1234;
constexpr gid_t kGroup = 1234;

class ToolLinksTest : public SmallCfgTest {
 protected:
  // A link at `name` to the configuration, owned by `owner`.
  std::string LinkOf(uid_t owner, const std::string& name) {
    const std::string link = dir_.File(name);
    EXPECT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    EXPECT_EQ(::lchown(link.c_str(), owner, kGroup), 0);
    return link;
  }

  ToolRun Run(std::vector<std::string> args) {
    ToolCall call;
    call.args = std::move(args);
    call.timeout_seconds = 30;
    return RunTool(call);
  }
};

TEST_F(ToolLinksTest, RootReadsNoFileOfItsOwnBehindAUsersLink) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root (to give a link to another user); CI runs it "
                    "as root";
  }
  const std::string link = LinkOf(kUser, "planted.cfg");
  // "@" stands for the link.
  static const std::vector<std::vector<std::string>> kCommands = {
      {"show", "@"},
      {"get", "@", "Main", "Port"},
      {"export", "@"},
      {"check", "@"},
      {"info", "@"},
      {"set", "@", "Main", "Port", "7", "--backup"},
      {"salvage", "@", "--output", "%new.cfg"},
  };
  for (const auto& command : kCommands) {
    std::vector<std::string> args;
    for (const std::string& arg : command) {
      args.push_back(arg == "@"      ? link
                     : arg[0] == '%' ? dir_.File(arg.substr(1))
                                     : arg);
    }
    ToolRun run = Run(args);
    EXPECT_EQ(run.status, 3) << command[0] << ": " << run.err;
    EXPECT_NE(run.err.find("cannot open " + link +
                           ": it leads through a symbolic link of user 1234"),
              std::string::npos)
        << command[0] << ": " << run.err;
    EXPECT_EQ(run.out.find("Port"), std::string::npos) << command[0];
  }
  EXPECT_EQ(ReadBytes(path_), before_);
  EXPECT_FALSE(Exists(link + "~"));
  EXPECT_FALSE(Exists(dir_.File("new.cfg")));
}

TEST_F(ToolLinksTest, LinksTheRuleAllowsAreFollowed) {
  std::vector<std::string> links = {LinkOf(::geteuid(), "own.cfg")};
  if (::geteuid() == 0) {
    // A user's link to the user's own file.
    ASSERT_EQ(::chown(path_.c_str(), kUser, kGroup), 0);
    links.push_back(LinkOf(kUser, "users.cfg"));
  }
  for (const std::string& link : links) {
    ToolRun run = Run({"get", link, "Main", "Port"});
    EXPECT_EQ(run.status, 0) << link << ": " << run.err;
    EXPECT_EQ(run.out, "42\n") << link;
    run = Run({"set", link, "Main", "Port", "7", "--backup"});
    EXPECT_EQ(run.status, 0) << link << ": " << run.err;
    EXPECT_EQ(ReadBytes(link + "~"), before_) << link;
    WriteBytes(path_, before_);
  }
}

}  // namespace
}  // namespace morvalt_test
