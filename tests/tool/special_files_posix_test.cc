// FIFOs and devices given to the tool: as a configuration they are refused
// at once, as an input they are read as streams, and /dev/zero ends at the
// input limit. Each run has a short timeout, so a hang fails the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Far longer than any of these runs takes, far shorter than a hang.
constexpr int kTimeoutSeconds = 15;

class SpecialFilesTest : public SmallCfgTest {
 protected:
  void SetUp() override {
    SmallCfgTest::SetUp();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }

  ToolRun Run(std::vector<std::string> args, const std::string& input = "") {
    ToolCall call;
    call.args = std::move(args);
    call.input = input;
    call.timeout_seconds = kTimeoutSeconds;
    return RunTool(call);
  }

  std::string fifo_ = dir_.File("fifo");
};

TEST_F(SpecialFilesTest, ANonRegularConfigurationIsRefusedAtOnce) {
  static const struct {
    const char* file;  // "%" the FIFO
    const char* kind;
  } kFiles[] = {{"%", "a FIFO"}, {"/dev/null", "a device"}, {".", "a folder"}};
  // "@" stands for the file under test, "#" for the sound configuration.
  static const std::vector<std::vector<std::string>> kCommands = {
      {"show", "@"},
      {"get", "@", "Main", "Port"},
      {"list", "@"},
      {"set", "@", "Main", "Port", "7"},
      {"rm", "@", "Main"},
      {"export", "@"},
      {"import", "@", "--input", "-"},
      {"batch", "@"},
      {"check", "@"},
      {"check", "#", "@"},  // named among sound files too
      {"info", "@"},
      {"salvage", "@", "--output", "%new.cfg"},
  };
  for (const auto& f : kFiles) {
    std::string file = f.file;
    if (file == "%") file = fifo_;
    if (file == ".") file = dir_.path();
    for (const auto& command : kCommands) {
      std::vector<std::string> args;
      for (const std::string& arg : command) {
        args.push_back(arg == "@"      ? file
                       : arg == "#"    ? path_
                       : arg[0] == '%' ? dir_.File(arg.substr(1))
                                       : arg);
      }
      const std::string what = command[0] + " " + file;
      // The import's and the script's input is read first: a harmless one.
      ToolRun run =
          Run(args, command[0] == "import" ? "{}" : "set Main Port 7\n");
      EXPECT_EQ(run.status, 3) << what << ": " << run.err;
      EXPECT_NE(run.err.find("morvalt: cannot read " + file +
                             ": not a regular file (" + f.kind + ")\n"),
                std::string::npos)
          << what << ": " << run.err;
      EXPECT_FALSE(Exists(dir_.File("new.cfg"))) << what;
    }
  }
  EXPECT_EQ(ReadBytes(path_), before_);
}

// A FIFO given on purpose as an input is a stream: the tool waits for its
// writer and reads it to the end.
TEST_F(SpecialFilesTest, AFifoAsAnInputIsReadAsAStream) {
  static const struct {
    std::vector<std::string> args;  // "@" the configuration, "%" the FIFO
    const char* written;
  } kCases[] = {
      {{"import", "@", "--input", "%"},
       R"({"memo": "from a FIFO", "sections": [{"name": "Main"}]})"},
      {{"batch", "@", "--input", "%"}, "memo 'from a FIFO'\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(arg == "@" ? path_ : arg == "%" ? fifo_ : arg);
    }
    std::thread writer([&] {
      int fd = ::open(fifo_.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string text = c.written;
      (void)!::write(fd, text.data(), text.size());
      ::close(fd);
    });
    ToolRun run = Run(args);
    // Should the tool not have opened the FIFO, this reader lets the writer
    // go rather than hang the test.
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
    EXPECT_EQ(ReadCfg(path_)->memo, "from a FIFO") << c.args[0];
  }
}

TEST_F(SpecialFilesTest, EndlessInputEndsAtTheLimit) {
  static const struct {
    std::vector<std::string> args;  // "@" the configuration
    const char* limit;              // empty: the default
    const char* message;
  } kCases[] = {
      {{"import", "@", "--input", "/dev/zero"},
       "64K",
       "/dev/zero is larger than the 64 KiB input limit"},
      {{"batch", "@", "--input", "/dev/zero"},
       "1M",
       "/dev/zero is larger than the 1 MiB input limit"},
      // The default reads 256 MiB at most, a fraction of a second.
      {{"import", "@", "--input", "/dev/zero"},
       "",
       "/dev/zero is larger than the 256 MiB input limit; --max-input "
       "raises it"},
      {{"batch", "@", "--input", "/dev/zero"},
       "",
       "/dev/zero is larger than the 256 MiB input limit"},
      // A configuration is never read from a device, whatever the limit.
      {{"salvage", "/dev/zero", "--output", "@.new"},
       "",
       "cannot read /dev/zero: not a regular file (a device)"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(arg[0] == '@' ? path_ + arg.substr(1) : arg);
    }
    if (*c.limit != '\0') {
      args.push_back("--max-input");
      args.push_back(c.limit);
    }
    ToolRun run = Run(args);
    const std::string what = c.args[0] + " " + c.limit;
    EXPECT_EQ(run.status, 3) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos)
        << what << ": " << run.err;
    EXPECT_EQ(ReadBytes(path_), before_) << what;
  }
}

// An import from a terminal says what it waits for and how to end it, then
// reads what is typed up to that end.
TEST_F(SpecialFilesTest, AnImportFromATerminalSaysHowToEndIt) {
  ToolCall call;
  call.args = {"import", path_, "--format", "ini"};
  call.timeout_seconds = kTimeoutSeconds;
  const ToolRun run =
      RunToolOnTerminal(call, {"end it with Ctrl-D at the start of a line\r\n"},
                        {"[Typed]\nKey=v\n\x04"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(RunTool({"get", path_, "Typed", "Key"}).out, "v\n");
}

}  // namespace
}  // namespace morvalt_test
