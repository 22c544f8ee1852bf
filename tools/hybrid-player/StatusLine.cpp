/*
 * Turns a snapshot of the launcher's progress into one terminal line and measures how fast a
 * download runs. FormatStatus builds the line from left to right out of step, bar and percent, and
 * adds bytes, rate and time left when a total is known. TransferRate keeps a short queue of
 * samples and yields a rate of the optional kind that StatusView carries, so a missing rate shows
 * as dashes instead of a number.
 */
#include "StatusLine.h"

#include <cmath>
#include <cstdio>

#include "TerminalText.h"

namespace terminal {

namespace {
constexpr std::size_t kBarCells = 20;
constexpr std::size_t kStepCells = 16;

// Counts cells, not bytes, so the bar starts in the same column for step names up to 16 cells; a
// longer name is kept whole and pushes the bar to the right.
std::string Padded(const std::string& text, std::size_t cells) {
  const std::size_t width = Width(text);
  return width >= cells ? text : text + std::string(cells - width, ' ');
}
}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
  }
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  // Two decimals are used only below 10 and from MiB up: 3407872 bytes give 3.25 MiB, 1536 bytes
  // give 1.5 KiB.
  std::snprintf(text, sizeof text, value < 10.0 && unit >= 1 ? "%.2f %s" : "%.1f %s", value, units[unit]);
  return text;
}

std::string FormatDuration(std::optional<double> seconds) {
  // 359999 seconds is 99:59:59, the longest time shown. The finite check must come before the cast
  // below, which is undefined for NaN or infinity.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 359999.0) return "--:--";
  const auto total = static_cast<long long>(std::ceil(*seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

std::string FormatStatus(const StatusView& view, std::size_t width) {
  const float value = view.value < 0 ? 0 : view.value > 1 ? 1 : view.value;
  const auto filled = static_cast<std::size_t>(value * static_cast<float>(kBarCells) + 0.5f);
  const int percent = static_cast<int>(value * 100.0f + 0.5f);
  char percentText[8];
  std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
  std::string line = Padded(view.step.empty() ? "starting" : view.step, kStepCells) + " [" +
                     std::string(filled, '#') + std::string(kBarCells - filled, '.') + "] " + percentText;
  if (view.bytesTotal > 0) {
    line += "  " + FormatBytes(view.bytesDone) + " / " + FormatBytes(view.bytesTotal);
    std::optional<double> left;
    if (view.bytesPerSecond && *view.bytesPerSecond > 0) {
      line += "  " + FormatBytes(static_cast<std::uint64_t>(*view.bytesPerSecond)) + "/s";
      const std::uint64_t rest = view.bytesTotal > view.bytesDone ? view.bytesTotal - view.bytesDone : 0;
      left = static_cast<double>(rest) / *view.bytesPerSecond;
    } else {
      line += "  -- B/s";
    }
    line += "  " + FormatDuration(left) + " left";
  }
  return Cut(line, width);
}

void TransferRate::Add(double now, std::uint64_t bytes) {
  if (!_samples.empty() && bytes < _samples.back().second) _samples.clear();
  // The oldest sample goes only once its successor is at least 3 s old, so trimming leaves the
  // full window covered: with samples at 0, 1, 2, 3 and 5, those at 0 and 1 are dropped and the
  // span is 5 - 2 = 3.
  _samples.emplace_back(now, bytes);
  while (_samples.size() > 2 && now - _samples[1].first >= kWindowSeconds) _samples.pop_front();
}

std::optional<double> TransferRate::BytesPerSecond() const {
  if (_samples.size() < 2) return std::nullopt;
  const double span = _samples.back().first - _samples.front().first;
  // Also keeps two samples with the same time from dividing by zero.
  if (span < 0.1) return std::nullopt;
  return static_cast<double>(_samples.back().second - _samples.front().second) / span;
}

}  // namespace terminal
