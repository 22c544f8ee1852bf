// Converting one label line of about 200 code units: Arabic words with Latin words, digits,
// brackets, a formula and punctuation, as the main thread does for labels.
#include <benchmark/benchmark.h>

#include <string>

#include "rtl/RTL.h"

namespace {

using RTLService::RTL;

std::u16string MixedLine() {
  const std::u16string piece =
      u"\u0633\u0644\u0627\u0645 \u0628\u0627\u0628 (Level 12) \u0645\u0646 \u0627\u0644\u0644\u0647 "
      u"x+1 \u00AB\u0643\u062A\u0627\u0628\u00BB 3.5% \u0644\u0627 OK. ";
  std::u16string line;
  while (line.size() < 200) line += piece;
  // One piece is 51 code units, so the loop ends with four copies at 204, and this cut drops the
  // last four, the final "OK. ". Each run thus works on exactly 200 units.
  line.resize(200);
  return line;
}

void BM_RtlConvertMixedLine(benchmark::State& state) {
  const std::u16string line = MixedLine();
  // The ranges arrive in the order of ArgNames, so the pair {Arabic, 0} runs that number format
  // with isLTRContext false.
  const auto format = static_cast<RTL::NumberFormat>(state.range(0));
  const bool isLTRContext = state.range(1) != 0;
  for (auto _ : state) {
    std::u16string out = RTL::Convert(std::u16string_view(line), format, isLTRContext);
    // Marks the result as used, so that the compiler cannot drop the conversion.
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  // With 200 units of two bytes each, an iteration counts as 400 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size() * sizeof(char16_t)));
}
BENCHMARK(BM_RtlConvertMixedLine)
    ->ArgNames({"format", "ltr"})
    ->Args({static_cast<int>(RTL::NumberFormat::Context), 0})
    ->Args({static_cast<int>(RTL::NumberFormat::Arabic), 0})
    ->Args({static_cast<int>(RTL::NumberFormat::English), 1});

void BM_RtlShapeLine(benchmark::State& state) {
  const std::u16string line = MixedLine();
  for (auto _ : state) {
    std::u16string out = RTL::ShapeLine(line);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtlShapeLine);

}  // namespace
