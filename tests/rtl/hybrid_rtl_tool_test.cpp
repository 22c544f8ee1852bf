// The hybrid-rtl command, run as a program: standard input in, standard output and exit status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TargetProgram.h"

#ifndef HYBRID_RTL_TOOL
#error "HYBRID_RTL_TOOL must name the hybrid-rtl binary (set by tools/hybrid-rtl/CMakeLists.txt)"
#endif

// POSIX leaves declaring environ to the program; Run hands it to the child so the tool starts with
// the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A status of -1 means the program was not started or did not exit normally. Real exit codes run
// from 0 to 255, so the two cannot be confused.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps line endings as written. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HybridRtlToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and dir_
    // can only be set after the call.
    std::string pattern = (fs::temp_directory_path() / "hybrid-rtl-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload reports a failed removal without throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  RunResult Run(const std::vector<std::string>& args, const std::string& input) {
    const fs::path in = dir_ / "in", out = dir_ / "out", err = dir_ / "err";
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    // Built before the fork, because the child may not do work such as allocating memory.
    const testsupport::TargetProgram command(HYBRID_RTL_TOOL, args);
    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int fds[] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      // Puts the three files on descriptors 0, 1 and 2. Leaving through _exit skips the exit
      // handlers and stdio buffers copied from the test process.
      for (int target = 0; target < 3; ++target) {
        if (fds[target] < 0 || dup2(fds[target], target) < 0) _exit(126);
      }
      command.Exec(environ);
      // Reached only when Exec returns, so a tool that could not be started shows up as status
      // 127.
      _exit(127);
    }
    EXPECT_GT(pid, 0) << "cannot start " << HYBRID_RTL_TOOL;
    if (pid <= 0) return result;
    int status = 0;
    // The output files are complete only once the child has ended, so the wait must come before
    // they are read.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  fs::path dir_;
};

// beh alef beh, space, meem noon in UTF-8, and its conversion U+FEE6 U+FEE3, space,
// U+FE8F U+FE8E U+FE91 in UTF-8.
const std::string kBabMn = "\xD8\xA8\xD8\xA7\xD8\xA8 \xD9\x85\xD9\x86";
const std::string kBabMnConverted = "\xEF\xBB\xA6\xEF\xBB\xA3 \xEF\xBA\x8F\xEF\xBA\x8E\xEF\xBA\x91";

TEST_F(HybridRtlToolTest, ConvertsStandardInputAddingNothing) {
  const RunResult r = Run({}, kBabMn + "\r\n" + kBabMn + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBabMnConverted + "\n" + kBabMnConverted + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(HybridRtlToolTest, EmptyInputGivesEmptyOutput) {
  const RunResult r = Run({}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(HybridRtlToolTest, NumberFormats) {
  // "12" alone: digits in reading order, in the requested script.
  EXPECT_EQ(Run({"--numbers", "Arabic"}, "12").out, "\xD9\xA1\xD9\xA2");
  EXPECT_EQ(Run({"--numbers=Farsi"}, "45").out, "\xDB\xB4\xDB\xB5");
  EXPECT_EQ(Run({"--numbers", "English"}, "\xD9\xA1\xD9\xA2").out, "12");
  EXPECT_EQ(Run({"--numbers", "Context"}, "12").out, "12");
  EXPECT_EQ(Run({}, "\xD9\xA1\xD9\xA2").out, "\xD9\xA1\xD9\xA2");
}

TEST_F(HybridRtlToolTest, LeftToRightContext) {
  const RunResult ltr = Run({"--ltr"}, "abc " + kBabMn + " def");
  EXPECT_EQ(ltr.status, 0) << ltr.err;
  EXPECT_EQ(ltr.out, "abc " + kBabMnConverted + " def");
  // The default is a right-to-left paragraph: the Latin words go to the left.
  EXPECT_EQ(Run({}, "abc " + kBabMn + " def").out, "def " + kBabMnConverted + " abc");
}

TEST_F(HybridRtlToolTest, BadUtf8IsAnError) {
  // The letters take offsets 0 to 2. Byte C3 at offset 3 opens a two-byte sequence, but the
  // bracket after it is no continuation byte. Even the valid start must not reach standard output.
  const RunResult r = Run({}, "abc\xC3(");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("offset 3"), std::string::npos) << r.err;
}

TEST_F(HybridRtlToolTest, UsageErrors) {
  // In turn: an option without its value, an unknown value, an unknown option and a stray
  // argument.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--numbers"}, {"--numbers", "Roman"}, {"--frobnicate"}, {"extra"}}) {
    const RunResult r = Run(args, "abc");
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: hybrid-rtl"), std::string::npos) << r.err;
  }
}

TEST_F(HybridRtlToolTest, Help) {
  const RunResult r = Run({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the very start of the text.
  EXPECT_EQ(r.out.rfind("usage: hybrid-rtl [--numbers Arabic|Farsi|English|Context] [--ltr]\n", 0), 0u)
      << r.out;
}

}  // namespace
