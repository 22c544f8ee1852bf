/*
 * Times each pass of the demo frame and sets it beside the cost of moving the same amount of
 * memory. After every render, Traffic turns the camera's recorded commands into copy sizes, and
 * Floor replays them on as many threads as the pipeline uses. The pass name is the key that joins
 * recorded times, traffic and floors, so a renamed pass loses its floor unless Traffic follows.
 * Medians over the repetitions become the table rows.
 */
#include "bench/BenchRender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "demo/render/DemoScene.h"
#include "player/render/RowWorkers.h"

namespace bench {

namespace {

using SteadyClock = std::chrono::steady_clock;

// An odd repetition count gives Median a true middle sample.
constexpr int kWidth = 1920, kHeight = 1080, kRepetitions = 7;
constexpr double kTarget = 4.0;

// Bytes a pass reads and writes, as copies: `write` bytes copied, then `extraRead` bytes read.
struct Copy {
  std::size_t write = 0, extraRead = 0;
};

// Every colour target is counted as one Vector4 per pixel, whatever format it was requested with.
std::size_t Bytes(int w, int h) {
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(player::Vector4);
}

// The traffic of each pass of the camera's frame, from the commands it recorded.
std::map<std::string, std::vector<Copy>> Traffic(const player::CameraRecord& camera) {
  // "Screen" is entered by hand so that blits to or from it have a size; other sizes come from
  // GetTemporary commands. If a name is requested more than once, the last size wins for the whole
  // frame.
  std::map<std::string, std::pair<int, int>> sizes{{"Screen", {kWidth, kHeight}}};
  for (const auto& list : camera.lists)
    for (const auto& c : list.commands)
      if (const auto* t = std::get_if<player::cmd::GetTemporary>(&c))
        sizes[t->name] = {t->desc.width, t->desc.height};
  auto size = [&](const std::string& name) {
    const auto it = sizes.find(name);
    // A target without a known size counts as zero bytes.
    return it == sizes.end() ? std::size_t{0} : Bytes(it->second.first, it->second.second);
  };
  std::map<std::string, std::vector<Copy>> traffic;
  const std::size_t screen = Bytes(kWidth, kHeight);
  // Four bytes of depth and one of stencil per pixel: 1920 * 1080 * 5 = 10,368,000 bytes.
  const std::size_t depth = static_cast<std::size_t>(kWidth) * kHeight * (sizeof(float) + 1);
  // Draws read and write the camera target's colour, depth and stencil.
  traffic["Draw Opaque Objects"] = {{screen + depth, 0}};
  traffic["Draw Transparent Objects"] = {{screen + depth, 0}};
  traffic["RefractionMaskPass"] = {{screen + depth, 0}};
  for (const auto& list : camera.lists) {
    if (list.name.find(" / ") != std::string::npos) continue;  // set-up and clean-up lists hold no pixel work
    std::string baseTex;
    for (const auto& c : list.commands) {
      if (const auto* g = std::get_if<player::cmd::SetGlobalTexture>(&c)) {
        // The binding applies to later blits of the same list until another one replaces it.
        if (g->name == "_BaseTex") baseTex = g->target.name;
        continue;
      }
      const auto* b = std::get_if<player::cmd::Blit>(&c);
      if (!b) continue;
      const std::size_t write = size(b->dest.name);
      std::size_t read = size(b->source.name);
      // Material passes 5 to 8 are charged for the texture bound as _BaseTex in addition to the
      // blit's source.
      if (b->material && b->pass >= 5 && b->pass <= 8) read += size(baseTex);
      // A copy already reads as much as it writes, so only the surplus is added. Reading 4000
      // bytes to write 1000 gives {1000, 3000}; reading 1000 to write 4000 gives {4000, 0}.
      traffic[list.name].push_back({write, read > write ? read - write : 0});
    }
  }
  return traffic;
}

// Storing to a volatile keeps the compiler from dropping the summing loop; the value itself is not
// used.
volatile float g_sink;

class Floor {
 public:
  // _to takes its size from _from, so _from must stay declared before it.
  explicit Floor(unsigned threads) : _rows(threads), _from(Bytes(kWidth, kHeight) * 2), _to(_from.size()) {
    std::fill(_from.begin(), _from.end(), 1);
  }
  void Run(const std::vector<Copy>& copies) {
    for (const Copy& c : copies) {
      Chunks(c.write,
             [&](std::size_t at, std::size_t n) { std::memcpy(_to.data() + at, _from.data() + at, n); });
      Chunks(c.extraRead, [&](std::size_t at, std::size_t n) {
        float sum = 0;
        const float* p = reinterpret_cast<const float*>(_from.data() + at);
        for (std::size_t i = 0; i < n / sizeof(float); ++i) sum += p[i];
        g_sink = sum;
      });
    }
  }
  unsigned Threads() const { return _rows.Threads(); }

 private:
  template <class F>
  void Chunks(std::size_t bytes, F f) {
    constexpr std::size_t kChunk = 64 * 1024;
    // Both buffers hold two full-screen colour targets, and a larger request is cut to that size
    // to stay inside them.
    bytes = std::min(bytes, _from.size());
    // Rounds up: 150,000 bytes make three chunks, the last of 18,928 bytes. Zero bytes make no
    // chunks.
    const int chunks = static_cast<int>((bytes + kChunk - 1) / kChunk);
    // The lambda refers to locals of this call, so it depends on Run returning only after the last
    // chunk is finished.
    _rows.Run(chunks, [&](int c0, int c1) {
      for (int c = c0; c < c1; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * kChunk;
        f(at, std::min(kChunk, bytes - at));
      }
    });
  }
  player::RowWorkers _rows;
  std::vector<std::uint8_t> _from, _to;
};

// Takes a copy because sorting reorders it. An even count yields the upper of the two middle
// values, an empty list 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

void AddRenderRows(Table& table) {
  demo::DemoOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.effects = {"bloom", "grab", "water", "blur"};
  options.bloomIterations = 3;
  demo::DemoFrame frame(options);
  const unsigned threads = frame.Pipeline().Threads();
  Floor floor(threads);
  frame.Render();  // warm: targets made, material kernels loaded

  std::map<std::string, std::vector<double>> figures, floors;
  // The maps sort by name; this list keeps the order in which the passes ran in the first measured
  // frame, for the rows.
  std::vector<std::string> order;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    frame.Render();
    const player::CameraRecord& camera = frame.Pipeline().LastFrame().cameras.at(0);
    const auto traffic = Traffic(camera);
    for (const auto& pass : camera.run) {
      if (rep == 0) order.push_back(pass.name);
      figures[pass.name].push_back(pass.milliseconds);
      const auto it = traffic.find(pass.name);
      const auto start = SteadyClock::now();
      // A pass without known traffic replays nothing, so its floor is just the cost of the timer
      // calls.
      if (it != traffic.end()) floor.Run(it->second);
      floors[pass.name].push_back(
          std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
  }
  std::printf("render: demo frame %dx%d, bloom 3 iterations, blur, grab and water; %u threads\n", kWidth,
              kHeight, threads);
  double totalFigure = 0, totalFloor = 0;
  const std::map<std::string, std::string> effect{
      {"Draw Opaque Objects", "scene draw (opaque)"},
      {"Draw Transparent Objects", "water surface (transparent draw)"},
      {"RefractionMaskPass", "refraction mask"},
      {"grab pass", "grab"},
      {"Screen Effect", "screen effect (blur)"},
      {"bloom pass", "bloom"}};
  for (const auto& name : order) {
    const double fig = Median(figures[name]), flo = Median(floors[name]);
    // The totals are sums of per-pass medians, not the median of whole frames.
    totalFigure += fig;
    totalFloor += flo;
    const auto label = effect.count(name) ? effect.at(name) : name;
    // The final false makes this row report-only, so a single pass over the limit does not lower
    // the count of targets met.
    table.Add({"render: " + label + ", " + std::to_string(threads) + " threads", Ms(fig), Ms(flo),
               Ratio(fig, flo), "<= 4 x floor (report)", fig <= kTarget * flo, false});
  }
  // This row keeps the default counted flag: with a total floor of 10 ms, the frame passes up to
  // 40 ms.
  table.Add({"render: demo frame 1920x1080, all passes, " + std::to_string(threads) + " threads",
             Ms(totalFigure), Ms(totalFloor), Ratio(totalFigure, totalFloor), "<= 4 x floor",
             totalFigure <= kTarget * totalFloor});
}

}  // namespace bench
