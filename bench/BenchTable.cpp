/*
 * Formats figures as text and prints the collected rows as an aligned table with pipe separators.
 * Rows hold finished strings, so Print only measures and pads them; whether a target was met is
 * decided by whoever adds the row.
 */
#include "bench/BenchTable.h"

#include <algorithm>

namespace bench {

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms < 1 ? "%.4f ms" : "%.1f ms", ms);
  return text;
}

std::string Mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

std::string Ratio(double value, double floor) {
  char text[32];
  // A floor of zero or less prints 0.000 instead of dividing.
  std::snprintf(text, sizeof text, "%.3f", floor > 0 ? value / floor : 0.0);
  return text;
}

void Table::Print(std::FILE* out) const {
  // Starting widths leave room for the headings even when there are no rows.
  std::size_t w[5] = {6, 6, 5, 5, 6};
  for (const Row& r : _rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.value.size());
    w[2] = std::max(w[2], r.floor.size());
    w[3] = std::max(w[3], r.ratio.size());
    w[4] = std::max(w[4], r.target.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                  const std::string& e, const std::string& f) {
    std::fprintf(out, "| %-*s | %*s | %*s | %*s | %-*s | %s |\n", static_cast<int>(w[0]), a.c_str(),
                 static_cast<int>(w[1]), b.c_str(), static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]),
                 d.c_str(), static_cast<int>(w[4]), e.c_str(), f.c_str());
  };
  line("figure", "value", "floor", "ratio", "target", "met");
  line(std::string(w[0], '-'), std::string(w[1], '-'), std::string(w[2], '-'), std::string(w[3], '-'),
       std::string(w[4], '-'), "---");
  int met = 0;
  int counted = 0;
  for (const Row& r : _rows) {
    line(r.figure, r.value, r.floor, r.ratio, r.target, r.counted ? (r.met ? "yes" : "NO") : "report");
    // Report-only rows enter neither number: five rows with two of them report-only can reach at
    // most "3 of 3".
    if (r.counted) {
      ++counted;
      met += r.met ? 1 : 0;
    }
  }
  std::fprintf(out, "targets met: %d of %d\n", met, counted);
}

}  // namespace bench
