// The progress bar keeps its value within 0..1.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "player/Engine.h"
#include "ui/ProgressBar.h"

namespace {

// Sets values inside, at and beyond the limits, the infinities and NaN among them, and checks what
// the bar then holds.
TEST(ProgressBar, ClampsToUnitRange) {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  auto* bar = engine.CreateObject("bar")->AddComponent<ui::ProgressBar>();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float set;
    float shown;
  };
  const Case cases[] = {
      {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.5f, 1.0f},
      {-0.2f, 0.0f},  {inf, 1.0f},  {-inf, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const Case& c : cases) {
    // Starts each row from 0.5: NaN follows a row that ends at 0, so a setter that ignored NaN
    // would otherwise pass.
    bar->SetValue(0.5f);
    bar->SetValue(c.set);
    EXPECT_EQ(bar->Value(), c.shown) << c.set;
  }
}

}  // namespace
