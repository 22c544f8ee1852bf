// The hybrid-render command, run as a program: a bad option gives the usage and status 2, an
// unwritable output status 1, and a good run a PNG of the asked size (and an EXR when asked).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/assets/Texture.h"
#include "player/image/ExrFile.h"
#include "player/image/PngReader.h"
#include "support/TargetProgram.h"
#include "support/TempFolder.h"

#ifndef HYBRID_RENDER_TOOL
#error "HYBRID_RENDER_TOOL must name the hybrid-render binary (set by tools/hybrid-render/CMakeLists.txt)"
#endif

// POSIX leaves this declaration to the program. Passing it to Exec gives the tool the test's own
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A status of -1 means there was no normal exit: fork failed, or a signal ended the child.
struct Result {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps PNG bytes unchanged. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool in a child process with its output sent to two files in dir, waits for it, then
// reads them back. Files, unlike pipes, cannot fill up and block the child while the parent waits.
// Each call overwrites them, so the texts are kept in the Result.
Result RunTool(const fs::path& dir, const std::vector<std::string>& args) {
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  // Built before the fork, since allocating memory in the child is not async-signal-safe.
  const testsupport::TargetProgram command(HYBRID_RENDER_TOOL, args);
  Result r;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 126 marks a failed redirection and 127 a failed Exec, so neither can pass for the 0,
    // 1 or 2 the tests expect. _exit skips the exit handlers and buffered output inherited from
    // the test process.
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
    command.Exec(environ);
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace

TEST(HybridRenderTool, BadCommandLinesGiveTheUsageAndStatusTwo) {
  testsupport::TempFolder folder;
  const std::string png = (folder.Path() / "f.png").string();
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--out"},
      {"--out", png, "--size", "0x10"},
      {"--out", png, "--size", "640"},
      {"--out", png, "--size", "99999x10"},
      {"--out", png, "--effects", "bloom,sparkle"},
      {"--out", png, "--bloom-iterations", "-1"},
      {"--out", png, "--threads", "x"},
      {"--out", png, "--frobnicate"},
  };
  for (const auto& args : bad) {
    const Result r = RunTool(folder.Path(), args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(r.err.find("usage: hybrid-render"), std::string::npos);
    // No case may create the PNG, so the one path can serve the whole table.
    EXPECT_FALSE(fs::exists(png));
  }
}

TEST(HybridRenderTool, WritesThePngAndExrAndFailsWithStatusOneOnAnUnwritableOutput) {
  testsupport::TempFolder folder;
  const fs::path png = folder.Path() / "frame.png", exr = folder.Path() / "frame.exr";
  const Result ok = RunTool(folder.Path(), {"--out", png.string(), "--exr", exr.string(), "--size", "48x20",
                                            "--effects", "bloom,grab,water", "--trace"});
  // The later checks read the files of this run, so a failure ends the test here.
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("camera Main Camera"), std::string::npos);
  EXPECT_NE(ok.out.find("list \"bloom pass\""), std::string::npos);
  const std::string bytes = Slurp(png);
  player::Texture decoded;
  ASSERT_EQ(player::PngReader::Read(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), decoded),
            std::nullopt);
  // Unequal sides would reveal a swapped width and height.
  EXPECT_EQ(decoded.Width(), 48);
  EXPECT_EQ(decoded.Height(), 20);
  std::string error;
  const auto image = player::ExrFile::Read(exr.string(), error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->Width(), 48);

  const Result unwritable =
      RunTool(folder.Path(), {"--out", (folder.Path() / "missing" / "f.png").string(), "--size", "8x8"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("No such file or directory"), std::string::npos) << unwritable.err;
  // The PNG path is writable this time, so the status comes from the EXR alone.
  const Result badExr = RunTool(
      folder.Path(),
      {"--out", png.string(), "--exr", (folder.Path() / "missing" / "f.exr").string(), "--size", "8x8"});
  EXPECT_EQ(badExr.status, 1);
}
