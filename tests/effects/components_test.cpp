// The focus-object and overlay-camera components: layers saved and given back per object, the
// focus camera's mask, the cases without a focus camera or without the "FocusSp" layer, and the
// overlay camera's stack membership.
#include <gtest/gtest.h>

#include "bridge/GlobalBridge.h"
#include "dialogs/UICommon.h"
#include "effects/Components/ActiveCommonRender_ScreenEffect.h"
#include "effects/Components/CameraCtrl_OverLay.h"
#include "effects/EffectsFixture.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"
#include "player/render/Layers.h"

using namespace player;
using namespace OrvelHot;
using effectstest::EffectsFixture;

namespace {

// Both members go through the main handle, which has to be set before either is called.
// CurrentCamStack returns the main camera's own stack, so a camera added through this manager
// shows up in main->Stack() at once.
struct Stacks final : ICameraManager {
  CameraHandle main;
  void AddOverLayCamera(Camera* camera) override { main.Get()->Stack()->push_back(CameraHandle(camera)); }
  std::shared_ptr<CameraStack> CurrentCamStack() override { return main.Get()->Stack(); }
};

// Layer names are static in LayerMask, so they outlive a single fixture. The destructor takes
// "FocusSp" off layer 9 again, and the test without a focus camera depends on that after its inner
// block.
struct FocusLayer {
  FocusLayer() { LayerMask::SetLayerName(9, "FocusSp"); }
  ~FocusLayer() { LayerMask::SetLayerName(9, ""); }
};

}  // namespace

TEST(SceneObjectLayer, StopsAtAnObjectThatAlreadyHasTheLayer) {
  EffectsFixture f(8, 8);
  auto parent = f.render.Engine().CreateObject("parent");
  auto child = f.render.Engine().CreateObject("child", parent.get());
  auto grandchild = f.render.Engine().CreateObject("grandchild", child.get());
  grandchild->SetLayer(2);
  // The walk goes through child down to grandchild, replacing its 2 with 7. The second call finds
  // 7 on the parent and goes no deeper, so the 3 set in between survives.
  UICommon::SetSceneObjectLayer(parent.get(), 7);
  EXPECT_EQ(grandchild->Layer(), 7);
  grandchild->SetLayer(3);
  UICommon::SetSceneObjectLayer(parent.get(), 7);  // the parent has it already
  EXPECT_EQ(grandchild->Layer(), 3);
}

TEST(FocusObject, MovesTheObjectToFocusSpAndGivesEveryObjectItsOwnLayerBack) {
  // Declared before the fixture, so it is destroyed after it and the layer name stays defined
  // while the scene is torn down.
  FocusLayer layer;
  EffectsFixture f(16, 8);
  Camera* main = f.render.AddCamera("main");
  Camera* focusCam = f.render.AddCamera("focus cam");
  focusCam->SetEnabled(false);
  auto go = f.render.Engine().CreateObject("focus");
  go->SetLayer(1);
  auto child = f.render.Engine().CreateObject("child", go.get());
  child->SetLayer(4);
  auto* effect = main->Object().AddComponent<ActiveCommon_FocusObject>();
  // AddComponent leaves the component enabled, so it is switched off while its fields are filled
  // in; the later enable then sees both the object and the camera.
  effect->SetEnabled(false);
  effect->focusGo = go;
  effect->focusCam = CameraHandle(focusCam);
  effect->SetEnabled(true);
  EXPECT_EQ(go->Layer(), 9);
  EXPECT_EQ(child->Layer(), 9);
  // The effect's own field holds only the root's old layer, 1. The child had 4, so giving the
  // root's layer to the whole tree on disable would fail the check on the child below.
  EXPECT_EQ(effect->layer, 1);
  // 1 << 9 is 512: the focus camera draws layer 9 and nothing else.
  EXPECT_EQ(focusCam->CullingMask(), 1 << 9);
  EXPECT_TRUE(focusCam->Enabled());
  effect->SetEnabled(false);
  EXPECT_EQ(go->Layer(), 1);
  EXPECT_EQ(child->Layer(), 4);
  EXPECT_FALSE(focusCam->Enabled());
}

TEST(FocusObject, WithoutAFocusCameraOrTheLayerNothingChangesAndTheScreenStillBlurs) {
  EffectsFixture f(16, 8);
  Camera* main = f.render.AddCamera("main");
  auto go = f.render.Engine().CreateObject("focus");
  go->SetLayer(2);
  {
    FocusLayer layer;
    auto* effect = main->Object().AddComponent<ActiveCommon_FocusObject>();
    effect->SetEnabled(false);
    effect->focusGo = go;
    effect->SetEnabled(true);
    EXPECT_EQ(go->Layer(), 2);
    f.render.RunFrame();
    // A missing focus camera cancels only the layer change; the blits are still recorded.
    EXPECT_EQ(
        effectstest::Only<cmd::Blit>(effectstest::CommandsOf(f.render.Trace().cameras[0], "Screen Effect"))
            .size(),
        8u);
    effect->SetEnabled(false);
    // The enable moved nothing, so the disable must not write back a layer that was never saved.
    EXPECT_EQ(go->Layer(), 2);
  }
  // "FocusSp" undefined: nothing changes, logged once.
  LogCapture log;
  Camera* focusCam = f.render.AddCamera("focus cam");
  focusCam->SetEnabled(false);
  auto* effect = main->Object().AddComponent<ActiveCommon_FocusObject>();
  effect->SetEnabled(false);
  effect->focusGo = go;
  effect->focusCam = CameraHandle(focusCam);
  effect->SetEnabled(true);
  // Enabled twice on purpose: the second enable meets the same undefined layer and must not log it
  // again.
  effect->SetEnabled(false);
  effect->SetEnabled(true);
  EXPECT_EQ(go->Layer(), 2);
  EXPECT_FALSE(focusCam->Enabled());
  // -1 has every bit set, so the camera still draws all layers and its mask was not narrowed.
  EXPECT_EQ(focusCam->CullingMask(), -1);
  int lines = 0;
  for (const auto& [level, line] : log.Lines())
    lines += line.find("\"FocusSp\" is not defined") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST(OverlayCamera, JoinsTheCurrentStackOnceAndLeavesItOnlyWhenDestroyed) {
  EffectsFixture f(16, 8);
  Camera* main = f.render.AddCamera("main");
  auto stacks = std::make_shared<Stacks>();
  stacks->main = CameraHandle(main);
  // Has to be in place before the component is added, because adding it already puts the camera in
  // the current stack.
  GlobalBridge::CameraManager = stacks;
  Camera* own = f.render.AddCamera("overlay");
  // No camera is assigned here, so the component takes the one on its own object, turns it into an
  // overlay and switches its MSAA off.
  auto* ctrl = own->Object().AddComponent<CameraCtrl_OverLay>();
  EXPECT_EQ(own->RenderType(), CameraRenderType::Overlay);
  EXPECT_FALSE(own->AllowMSAA());
  ctrl->SetEnabled(false);
  EXPECT_EQ(main->Stack()->size(), 1u);  // disabling leaves it in the stack
  ctrl->SetEnabled(true);
  ctrl->SetEnabled(false);
  ctrl->SetEnabled(true);
  // Three enables in total, still one entry: joining must not add a camera that is already in the
  // stack.
  ASSERT_EQ(main->Stack()->size(), 1u);
  EXPECT_EQ(main->Stack()->front(), CameraHandle(own));
  f.render.RunFrame();
  ASSERT_EQ(f.render.Trace().cameras.size(), 2u);
  EXPECT_EQ(f.render.Trace().cameras[1].camera, "overlay");

  // A camera it was given is used as it is: its render type is not touched.
  Camera* given = f.render.AddCamera("given");
  auto holder = f.render.Engine().CreateObject("holder");
  auto* other = holder->AddComponent<CameraCtrl_OverLay>();
  other->SetEnabled(false);
  other->overLayCamera = CameraHandle(given);
  other->SetEnabled(true);
  EXPECT_EQ(given->RenderType(), CameraRenderType::Base);
  // Keeping its Base type does not keep the given camera out of the stack; it joins behind the
  // first one.
  EXPECT_EQ(main->Stack()->size(), 2u);

  f.render.Engine().Destroy(&own->Object());
  // Destroy takes effect at the end of a frame, so the stack is checked only after one has run.
  f.render.RunFrame();
  ASSERT_EQ(main->Stack()->size(), 1u);
  EXPECT_EQ(main->Stack()->front(), CameraHandle(given));
}
