// hybrid-render: renders one frame of the demo scene through the render pipeline and writes it.
//   hybrid-render --out frame.png [--exr frame.exr] [--size WxH]
//                 [--effects bloom,grab,water,blur,dof,focus,chain] [--bloom-iterations N]
//                 [--threads N] [--trace]
// Exit status: 0 written, 1 an output could not be written, 2 a bad command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "demo/render/DemoScene.h"
#include "player/EngineLog.h"
#include "player/image/ExrFile.h"
#include "player/image/PngWriter.h"

namespace {

// Printed to stderr after a problem and to stdout for --help.
const char* kUsage =
    "usage: hybrid-render --out FILE.png [--exr FILE.exr] [--size WxH]\n"
    "                     [--effects NAME[,NAME...]] [--bloom-iterations N] [--threads N] [--trace]\n"
    "effects: bloom, grab, water (the default set), blur, dof, focus, chain; one screen effect per\n"
    "camera: of blur, dof, focus and chain the last one listed runs. --effects none draws none.\n";

// Returns the status along with printing, so main can leave with a single return Usage(...) from
// inside the option loop.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "hybrid-render: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Takes plain digits alone, so a sign, a space or a trailing letter gives nullopt. The limit of
// nine digits keeps the value at 999999999 or below, which fits an int, so atoi cannot overflow
// before the range check. Leading zeros pass: "007" is 7.
std::optional<int> Integer(const std::string& text, int lo, int hi) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int value = std::atoi(text.c_str());
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  demo::DemoOptions options;
  std::string out, exr;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and advances i, so the loop does not read it again as an
    // option. At the end of the line it returns false and leaves the target as it was.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--out") {
      if (!value(out) || out.empty()) return Usage("--out needs a file");
    } else if (arg == "--exr") {
      if (!value(exr) || exr.empty()) return Usage("--exr needs a file");
    } else if (arg == "--size") {
      if (!value(v)) return Usage("--size needs WxH");
      const auto x = v.find('x');
      // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" leaves "480x2" for
      // the height, which Integer refuses. With no x both sides are empty and share the error
      // below.
      const auto w = x == std::string::npos ? std::nullopt : Integer(v.substr(0, x), 1, 8192);
      const auto h = x == std::string::npos ? std::nullopt : Integer(v.substr(x + 1), 1, 8192);
      if (!w || !h) return Usage("--size needs WxH with sides 1 to 8192, not \"" + v + "\"");
      options.width = *w;
      options.height = *h;
    } else if (arg == "--effects") {
      if (!value(v)) return Usage("--effects needs a list");
      // The list replaces the default set, and a second --effects replaces the first.
      options.effects.clear();
      std::stringstream list(v);
      std::string name;
      while (std::getline(list, name, ',')) {
        // Skipping the name is enough, as the set was cleared above; "none,blur" still leaves
        // blur.
        if (name == "none") continue;
        if (!demo::KnownEffects().count(name)) return Usage("unknown effect \"" + name + "\"");
        options.effects.insert(name);
      }
    } else if (arg == "--bloom-iterations") {
      // A missing value and a bad one both end as nullopt and get the same message. Zero is
      // accepted here, unlike for --threads.
      const auto n = value(v) ? Integer(v, 0, 100) : std::nullopt;
      if (!n) return Usage("--bloom-iterations needs a count 0 to 100");
      options.bloomIterations = *n;
    } else if (arg == "--threads") {
      const auto n = value(v) ? Integer(v, 1, 64) : std::nullopt;
      if (!n) return Usage("--threads needs a count 1 to 64");
      options.threads = static_cast<unsigned>(*n);
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Checked after the loop because the options may come in any order.
  if (out.empty()) return Usage("--out is required");

  try {
    player::EngineLog::SetEcho(true);
    demo::DemoFrame frame(options);
    const player::TexturePtr& screen = frame.Render();
    // Needs the finished Render call, and comes before the writes, so the trace is printed even if
    // a file then fails.
    if (trace) std::fputs(frame.Pipeline().LastFrame().Text().c_str(), stdout);
    // Write returns an error text, empty on success.
    if (const std::string error = player::PngWriter::Write(*screen, out); !error.empty()) {
      std::fprintf(stderr, "hybrid-render: %s\n", error.c_str());
      return 1;
    }
    // The PNG is already on disk here, so a failed EXR gives status 1 but leaves the PNG in place.
    if (!exr.empty())
      if (const std::string error = player::ExrFile::Write(*screen, exr); !error.empty()) {
        std::fprintf(stderr, "hybrid-render: %s\n", error.c_str());
        return 1;
      }
  } catch (const std::exception& e) {
    // An exception from setup or rendering ends with the same status as a failed write.
    std::fprintf(stderr, "hybrid-render: %s\n", e.what());
    return 1;
  }
  return 0;
}
