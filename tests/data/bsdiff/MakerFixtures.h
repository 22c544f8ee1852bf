#pragma once
// Inputs for the patch maker's tests, made from fixed seeds: random bytes, bytes shaped like a
// code image, scattered changes, and the application of a made patch through the applier.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/stream/MemoryStream.h"

namespace OrvelHot::test {

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Something shaped like a code image: instruction-like records drawn from a small vocabulary,
// with runs of padding, so that it has the repeats real images have.
inline std::vector<std::uint8_t> CodeLike(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<std::uint8_t>> words;
  for (int i = 0; i < 300; ++i)
    words.push_back(RandomBytes(4 + rng() % 12, seed * 1000 + static_cast<unsigned>(i)));
  std::vector<std::uint8_t> out;
  out.reserve(n);
  while (out.size() < n) {
    if (rng() % 50 == 0) {
      out.insert(out.end(), 16 + rng() % 64, 0);
    } else {
      const auto& w = words[rng() % words.size()];
      out.insert(out.end(), w.begin(), w.end());
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  out.resize(n);
  return out;
}

// Changes `fraction` of the bytes at scattered random places.
inline std::vector<std::uint8_t> Scatter(std::vector<std::uint8_t> data, double fraction, unsigned seed) {
  std::mt19937 rng(seed);
  const auto changes = static_cast<std::size_t>(static_cast<double>(data.size()) * fraction);
  for (std::size_t i = 0; i < changes; ++i)
    data[rng() % data.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
  return data;
}

// The new block that `patch` makes of `old`.
inline std::vector<std::uint8_t> ApplyPatch(const std::vector<std::uint8_t>& old,
                                            const std::vector<std::uint8_t>& patch) {
  MemoryStream input(old, false);
  MemoryStream output;
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(patch);
  BSDiffPatch::Apply(
      &input, [&] { return std::make_unique<MemoryStream>(shared); }, &output);
  return output.ToArray();
}

}  // namespace OrvelHot::test
