#pragma once
// The benchmark's table: one row per figure with its floor (when it has one), the ratio, the
// target and whether it was met; the last line counts the targets met.
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string figure;
  std::string value;   // the measured figure with its unit
  std::string floor;   // the floor with its unit, or "-"
  std::string ratio;   // value / floor, or "-"
  std::string target;  // as the issue states it
  bool met = false;
  bool counted = true;  // false for report-only rows
};

class Table {
 public:
  void Add(Row row) { _rows.push_back(std::move(row)); }
  // Prints the table and its last line, "targets met: N of M".
  void Print(std::FILE* out) const;

 private:
  std::vector<Row> _rows;
};

// "12.34 ms" and similar.
std::string Ms(double ms);
std::string Mib(double bytes);
std::string Ratio(double value, double floor);

}  // namespace bench
