// The demo frame: it matches the committed float golden, bloom changes it only around what is
// brighter than white, and the focus effect draws the focused box exactly as an unblurred frame
// does and gives its layer back.
//
// The golden is remade, after a deliberate change to the scene or its materials, with
//   build/release/tools/hybrid-render/hybrid-render --size 160x90 \
//       --out /tmp/demo_frame.png --exr tests/golden/demo_frame.exr
// and the PNG looked at before both are committed.
#include <gtest/gtest.h>

#include <cmath>

#include "demo/render/DemoScene.h"
#include "effects/Components/ActiveCommonRender_ScreenEffect.h"
#include "player/SceneObject.h"
#include "player/image/ExrFile.h"
#include "player/render/Layers.h"

using namespace player;

namespace {

std::vector<Vector4> Render(const std::set<std::string>& effects, int w = 160, int h = 90) {
  demo::DemoOptions options;
  options.width = w;
  options.height = h;
  options.effects = effects;
  options.threads = 2;
  demo::DemoFrame frame(options);
  return frame.Render()->Pixels();
}

}  // namespace

TEST(DemoFrame, MatchesTheFloatGolden) {
  std::string error;
  const auto golden = ExrFile::Read(HYBRID_SOURCE_DIR "/tests/golden/demo_frame.exr", error);
  ASSERT_TRUE(golden) << error;
  ASSERT_EQ(golden->Width(), 160);
  ASSERT_EQ(golden->Height(), 90);
  const std::vector<Vector4> frame = Render({"bloom", "grab", "water"});
  int bad = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const Vector4 a = frame[i], b = golden->Pixels()[i];
    const float d =
        std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z), std::fabs(a.w - b.w)});
    if (d > 1e-4f && bad++ < 5) ADD_FAILURE() << "pixel " << i % 160 << "," << i / 160 << " differs by " << d;
  }
}

TEST(DemoFrame, BloomChangesOnlyTheSurroundingsOfWhatIsBrighterThanWhite) {
  const std::vector<Vector4> with = Render({"bloom"}), without = Render({});
  // The glow sphere is the only thing brighter than 1; the frame's far corners see no glow.
  int changed = 0, brighter = 0;
  for (std::size_t i = 0; i < with.size(); ++i) {
    if (with[i] == without[i]) continue;
    ++changed;
    brighter += with[i].x >= without[i].x && with[i].y >= without[i].y && with[i].z >= without[i].z;
  }
  EXPECT_GT(changed, 100);
  EXPECT_EQ(brighter, changed);  // a glow only adds
  for (int corner : {0, 159, 160 * 89, 160 * 90 - 1})
    EXPECT_EQ(with[static_cast<std::size_t>(corner)], without[static_cast<std::size_t>(corner)]);
}

TEST(DemoFrame, TheFocusedObjectIsDrawnExactlyAsUnblurredAndGetsItsLayerBack) {
  demo::DemoOptions options;
  options.width = 160;
  options.height = 90;
  options.effects = {"focus"};
  options.threads = 2;
  std::vector<Vector4> focused, alone;
  int boxLayer = -1;
  {
    demo::DemoFrame frame(options);
    SceneObject* box = frame.GetEngine().Find("Box A");
    ASSERT_TRUE(box);
    focused = frame.Render()->Pixels();
    // The focus camera's own pixels: with the main camera drawing nothing, what is not the
    // (blurred) clear colour is the box.
    frame.MainCamera()->SetCullingMask(0);
    alone = frame.Render()->Pixels();
    EXPECT_EQ(box->Layer(), LayerMask::NameToLayer("FocusSp"));
    frame.MainCamera()->Object().GetComponent<OrvelHot::ActiveCommon_FocusObject>()->SetEnabled(false);
    boxLayer = box->Layer();
  }
  EXPECT_EQ(boxLayer, 0);
  const std::vector<Vector4> plain = Render({});
  const Vector4 sky = alone[0];
  int boxPixels = 0, blurredElsewhere = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (alone[i] != sky) {
      ++boxPixels;
      EXPECT_EQ(focused[i], plain[i]) << "box pixel " << i % 160 << "," << i / 160;
    } else {
      blurredElsewhere += focused[i] != plain[i];
    }
  }
  EXPECT_GT(boxPixels, 40);
  EXPECT_GT(blurredElsewhere, 1000);
}
