// The whole bloom effect with the demo's material on small images: what must leave the image
// untouched bit for bit (intensity 0, a threshold above the brightest value, no iterations), and
// a bright spot's glow: symmetric, and reaching further with more iterations.
#include <gtest/gtest.h>

#include "bridge/GlobalBridge.h"
#include "demo/render/DemoManagers.h"
#include "effects/RenderFeature/Common_RenderFeature.h"
#include "support/RenderFixture.h"

using namespace player;
using namespace OrvelHot;

namespace {

// Renders `image` with bloom `setting` and returns the screen.
std::vector<Vector4> Bloomed(const TexturePtr& image, const Bloom_RenderPass::Setting& setting) {
  testsupport::RenderFixture f(image->Width(), image->Height());
  Common_RenderFeature::Clear();
  Bloom_RenderPass::Mat = nullptr;
  f.Pipeline().AddFeature(std::make_shared<testsupport::PainterFeature>(image));
  f.Pipeline().AddFeature(std::make_shared<Common_RenderFeature>());
  GlobalBridge::ResManager = std::make_shared<demo::DemoResManager>();
  Camera* camera = f.AddCamera("cam");
  Common_RenderFeature::AddCamera_Bloom(camera, std::make_shared<Bloom_RenderPass::Setting>(setting));
  f.RunFrame();
  std::vector<Vector4> out = f.Screen()->Pixels();
  GlobalBridge::ResManager = nullptr;
  Common_RenderFeature::Clear();
  Bloom_RenderPass::Mat = nullptr;
  return out;
}

}  // namespace

TEST(BloomImage, WhatMustChangeNothingLeavesTheImageBitForBit) {
  const TexturePtr image = testsupport::SeededImage(37, 23, 99);  // values below 1
  struct Case {
    const char* name;
    float intensity, threshold;
    int iterations;
  };
  for (const Case& c : {Case{"intensity 0", 0, 0.2f, 3}, Case{"negative intensity", -1, 0.2f, 3},
                        Case{"threshold above the maximum and its knee", 1, 2.5f, 3},
                        Case{"no iterations", 1, 0.1f, 0}, Case{"negative iterations", 1, 0.1f, -2}}) {
    Bloom_RenderPass::Setting s;
    s._intensity = c.intensity;
    s._threshold = c.threshold;
    s._softKnee = 0.5f;  // the knee starts at half the threshold: 1.25 for 2.5
    s._iterations = c.iterations;
    EXPECT_EQ(Bloomed(image, s), image->Pixels()) << c.name;
  }
  // And with a low threshold it does change the image.
  Bloom_RenderPass::Setting s;
  s._threshold = 0.2f;
  EXPECT_NE(Bloomed(image, s), image->Pixels());
}

TEST(BloomImage, ABrightSpotGlowsSymmetricallyAndFurtherWithIterations) {
  const TexturePtr image = testsupport::ConstantImage(64, 64, {0, 0, 0, 1});
  for (int y = 30; y < 34; ++y)
    for (int x = 30; x < 34; ++x) image->At(x, y) = {4, 4, 4, 1};
  auto glowAt = [](const std::vector<Vector4>& px, int x, int y) {
    return px[static_cast<std::size_t>(y * 64 + x)].x;
  };
  std::vector<float> reach;
  for (int iterations : {1, 2, 3}) {
    Bloom_RenderPass::Setting s;
    s._iterations = iterations;
    s._intensity = 1;
    const std::vector<Vector4> out = Bloomed(image, s);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float v = glowAt(out, x, y);
        EXPECT_NEAR(v, glowAt(out, 63 - x, y), 1e-5 * (1 + v)) << iterations << ": " << x << "," << y;
        EXPECT_NEAR(v, glowAt(out, x, 63 - y), 1e-5 * (1 + v)) << iterations << ": " << x << "," << y;
        EXPECT_NEAR(v, glowAt(out, y, x), 1e-5 * (1 + v)) << iterations << ": " << x << "," << y;
      }
    EXPECT_GT(glowAt(out, 36, 32), 0.0f);  // next to the spot
    reach.push_back(glowAt(out, 46, 32));  // 13 pixels out
  }
  EXPECT_LT(reach[0], reach[1]);
  EXPECT_LT(reach[1], reach[2]);
}
