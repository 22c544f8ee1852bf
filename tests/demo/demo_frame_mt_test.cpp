// Kernel rows on worker threads: the demo frame is the same bit for bit with one thread and with
// several, for every effect.
#include <gtest/gtest.h>

#include "demo/render/DemoScene.h"

TEST(DemoFrameThreads, EveryEffectGivesTheSameBitsAtAnyThreadCount) {
  const std::set<std::string> sets[] = {
      {"bloom", "grab", "water"}, {"blur"}, {"dof"}, {"focus"}, {"chain", "bloom"}};
  for (const auto& effects : sets) {
    std::vector<std::vector<player::Vector4>> frames;
    for (unsigned threads : {1u, 3u, 4u}) {
      demo::DemoOptions options;
      options.width = 96;
      options.height = 64;
      options.effects = effects;
      options.threads = threads;
      demo::DemoFrame frame(options);
      frames.push_back(frame.Render()->Pixels());
    }
    EXPECT_EQ(frames[0], frames[1]) << *effects.begin();
    EXPECT_EQ(frames[0], frames[2]) << *effects.begin();
  }
}
