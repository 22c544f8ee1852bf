#pragma once
// The render section of the benchmark: the demo frame at 1920 x 1080 with bloom (3 iterations),
// a screen effect (blur) and water (grab and refraction mask), pass by pass, each beside a floor
// measured in the same run: plain memory copies that read and write as many bytes as the pass
// does over targets of the same sizes, on the same number of threads.
#include "bench/BenchTable.h"

namespace bench {

void AddRenderRows(Table& table);

}  // namespace bench
