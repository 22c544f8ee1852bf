#pragma once
// The one status line the desktop player draws on a terminal while the launcher runs:
//
//   full download    [#########...........]  45%  28.8 MiB / 64.0 MiB  12.1 MiB/s  0:03 left
//
// the launcher's step, its progress bar, and inside a download step the bytes received and
// expected, the rate and the time left. TransferRate measures the rate over the last seconds of a
// download. Pure formatting and arithmetic; one thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace terminal {

struct StatusView {
  std::string step;              // "" before the launcher's first step
  float value = 0;               // the progress bar, 0 to 1
  std::uint64_t bytesDone = 0;   // inside a download step
  std::uint64_t bytesTotal = 0;  // 0 outside one
  std::optional<double> bytesPerSecond;
};

// The line, cut to `width` cells.
std::string FormatStatus(const StatusView& view, std::size_t width);
// "512 B", "12.5 KiB", "3.25 MiB", "28.8 MiB", "1.50 GiB".
std::string FormatBytes(std::uint64_t bytes);
// "0:07", "12:34", "1:02:03"; "--:--" for none.
std::string FormatDuration(std::optional<double> seconds);

// The transfer rate of a download from samples of (time, bytes received), over the last
// kWindowSeconds. A sample with fewer bytes than the last one (a new download) starts over.
class TransferRate {
 public:
  static constexpr double kWindowSeconds = 3.0;

  void Add(double now, std::uint64_t bytes);
  void Reset() { _samples.clear(); }
  // Bytes per second; none until the samples span a tenth of a second.
  std::optional<double> BytesPerSecond() const;

 private:
  std::deque<std::pair<double, std::uint64_t>> _samples;
};

}  // namespace terminal
