// The grab, screen-effect, clean-alpha and refraction-mask passes, and the screen effects'
// render actions: target sizes, the recorded order (shown by probe materials), grab pixels
// against point samples, the clean alpha's marker and matrices on every path, and the mask.
#include <gtest/gtest.h>

#include <stdexcept>

#include "effects/Components/ActiveCommonRender_ScreenEffect.h"
#include "effects/Components/ActiveCommonRender_Simple.h"
#include "effects/EffectsFixture.h"
#include "effects/Water/ShallowWater.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"
#include "player/render/MeshRenderer.h"

using namespace player;
using namespace OrvelHot;
using effectstest::CommandsOf;
using effectstest::EffectsFixture;
using effectstest::Only;

TEST(GrabPass, TheTargetIsAFractionOfTheDeviceScreen) {
  using Size = GrabScreen_RenderPass::GrabSize;
  struct Case {
    int w, h;
    Size size;
    int ew, eh;
  };
  // Sizes are divided and rounded down: 610 / 4 = 152.5 becomes 152. A value outside the named
  // sizes, such as 3, falls back to the full screen. For 5 x 3 at an eighth both divisions give 0,
  // which is raised to 1 so that the target is never empty.
  const Case cases[] = {{600, 960, Size::HALF, 300, 480},
                        {600, 960, Size::EIGHTH, 75, 120},
                        {610, 960, Size::QUARTER, 152, 240},
                        {600, 960, static_cast<Size>(3), 600, 960},
                        {5, 3, Size::EIGHTH, 1, 1}};
  for (const Case& c : cases) {
    EffectsFixture f(c.w, c.h);
    Camera* camera = f.render.AddCamera("cam");
    camera->SetRect({0.25f, 0, 0.5f, 1});  // the camera's own size does not matter
    Common_RenderFeature::AddCamera_GrabScreen(camera, 500, c.size, nullptr);
    f.render.RunFrame();
    const auto sizes =
        Only<cmd::GetTemporary>(CommandsOf(f.render.Trace().cameras[0], "grab pass / OnCameraSetup"));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].name, "_GrabPassTexture");
    EXPECT_EQ(sizes[0].desc.width, c.ew) << c.w << " / " << static_cast<int>(c.size);
    EXPECT_EQ(sizes[0].desc.height, c.eh);
  }
}

TEST(GrabPass, TheGrabbedTextureHoldsPointSamplesOfTheCameraImage) {
  EffectsFixture f(13, 9);
  // The painter fills the camera image with a known, varied picture, so a sample taken one pixel
  // off is likely to show.
  auto painter = std::make_shared<testsupport::PainterFeature>(testsupport::SeededImage(13, 9, 5));
  f.render.Pipeline().AddFeature(painter);
  Camera* camera = f.render.AddCamera("cam");
  Common_RenderFeature::AddCamera_GrabScreen(camera, 500, GrabScreen_RenderPass::GrabSize::HALF, nullptr);
  // A probe after the grab reads the global texture.
  TexturePtr seen;
  struct Reader : RenderPass {
    TexturePtr* out;
    // Copies the pixels while the pass is running, so the checks after the frame do not depend on
    // how long the temporary target lives.
    void Execute(RenderContext& context, const RenderingData&) override {
      *out = std::make_shared<RenderTexture>(**context.Globals().FindTexture("_GrabPassTexture"));
    }
  };
  struct ReaderFeature : RenderFeature {
    Reader reader;
    void AddRenderPasses(Renderer& r, const RenderingData&) override { r.EnqueuePass(&reader); }
  };
  auto reader = std::make_shared<ReaderFeature>();
  reader->reader.out = &seen;
  // One above the grab's 500, so the global texture has been set by the time the reader runs.
  reader->reader.renderPassEvent = 501;
  f.render.Pipeline().AddFeature(reader);
  f.render.RunFrame();
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->Width(), 6);
  ASSERT_EQ(seen->Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // The centre of each target pixel is mapped back to the source and rounded down. For x = 0
      // this is 0.5 / 6 * 13 = 1.08, so column 1; for x = 5 it is 11.92, so column 11. No
      // filtering takes place, which is why exact equality can be asked for.
      const int sx = static_cast<int>((x + 0.5) / 6 * 13), sy = static_cast<int>((y + 0.5) / 4 * 9);
      EXPECT_EQ(seen->At(x, y), painter->image->At(sx, sy)) << x << "," << y;
    }
}

TEST(ScreenEffects, BlurSizesComeFromTheTargetAndProbeMaterialsShowThePassOrder) {
  struct Case {
    int w, h, downSample, iteration;
    int ew, eh;
    float order;  // the probe value after the chain (passes 0, 1 repeated)
  };
  // Each downSample step halves the size: 800 x 600 becomes 400 x 300 after one and 200 x 150
  // after two. Forty steps on 40 x 30 stop at 1 x 1, and a negative count leaves the size alone.
  // Each probe pass appends its digit to red, so one iteration gives 12 and three give 121212.
  const Case cases[] = {{800, 600, 1, 1, 400, 300, 12},
                        {800, 600, 2, 3, 200, 150, 121212},
                        {40, 30, 40, 2, 1, 1, 1212},
                        {40, 30, -3, 0, 40, 30, 0}};
  for (const Case& c : cases) {
    EffectsFixture f(c.w, c.h);
    // Red starts at 0, so the digits read back at the end come from the blur passes alone.
    auto painter =
        std::make_shared<testsupport::PainterFeature>(testsupport::ConstantImage(c.w, c.h, {0, 0.5f, 0, 1}));
    f.render.Pipeline().AddFeature(painter);
    Camera* camera = f.render.AddCamera("cam");
    auto* blur = camera->Object().AddComponent<ActiveCommon_BlurScreen>();
    blur->downSample = c.downSample;
    blur->iteration = c.iteration;
    f.render.RunFrame();
    const auto commands = CommandsOf(f.render.Trace().cameras[0], "Screen Effect");
    const auto sizes = Only<cmd::GetTemporary>(commands);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].desc.width, c.ew);
    EXPECT_EQ(sizes[0].desc.height, c.eh);
    EXPECT_EQ(sizes[1].name, "temp2");
    // Two blits per iteration plus two around the chain. Those two add no digit, as the row with
    // no iterations ends at 0.
    EXPECT_EQ(Only<cmd::Blit>(commands).size(), 2u + 2u * static_cast<std::size_t>(c.iteration));
    // Exact comparison is fine: the largest value, 121212, is a whole number that a float holds
    // exactly.
    EXPECT_EQ(f.render.Screen()->At(0, 0).x, c.order);
    EXPECT_EQ(*blur->blurMat->Properties().FindFloat("_BlurRadius"), 1.0f);
  }
}

TEST(ScreenEffects, DepthOfFieldUsesHalfSizesAndTheBlurTextureOnePassShort) {
  // Odd sizes show the rounding: 1001 / 2 gives 500 and 501 / 2 gives 250.
  EffectsFixture f(1001, 501);
  Camera* camera = f.render.AddCamera("cam");
  auto* dof = camera->Object().AddComponent<ActiveCommon_DepthOfField>();
  auto target = f.render.Engine().CreateObject("focus");
  // A 3-4-5 triangle: from a camera at the origin the distance is sqrt(9 + 16) = 5, the value
  // expected in _DepthFar.
  target->SetLocalPosition({3, 4, 0});
  dof->focusTransform = target;
  f.render.RunFrame();
  const auto commands = CommandsOf(f.render.Trace().cameras[0], "Screen Effect");
  const auto sizes = Only<cmd::GetTemporary>(commands);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].desc.width, 500);
  EXPECT_EQ(sizes[0].desc.height, 250);
  const auto floats = Only<cmd::SetGlobalFloat>(commands);
  ASSERT_EQ(floats.size(), 2u);
  EXPECT_EQ(floats[0].name, "_DepthFar");
  EXPECT_FLOAT_EQ(floats[0].value, 5);  // the distance to the focus object
  EXPECT_EQ(floats[1].value, 3.0f);
  const auto textures = Only<cmd::SetGlobalTexture>(commands);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].name, "_BlurTex");
  // The blur is handed on as the global _BlurTex, and the last blit, drawn with the depth-of-field
  // material, combines it with the image. The binding names temp2, so changing the number of blur
  // passes or the order of the targets can change which stage of the blur is read.
  EXPECT_EQ(textures[0].target.name, "temp2");
  const auto blits = Only<cmd::Blit>(commands);
  ASSERT_EQ(blits.size(), 5u);
  EXPECT_EQ(blits[4].material->Name(), "mat_depthField.mat");
  EXPECT_EQ(blits[4].pass, 0);
  EXPECT_EQ(*blits[1].values.FindFloat("_Offset"), 0.1f);
  dof->focusTransform.reset();
  // Without a focus object the distance falls back to a fixed 10.
  EXPECT_EQ(dof->FocalDistance(), 10.0f);
}

TEST(ScreenEffects, AnEmptyMaterialChainCopiesToTempAndChangesNothing) {
  EffectsFixture f(9, 7);
  auto painter = std::make_shared<testsupport::PainterFeature>(testsupport::SeededImage(9, 7, 3));
  f.render.Pipeline().AddFeature(painter);
  Camera* camera = f.render.AddCamera("cam");
  auto* chain = camera->Object().AddComponent<ActiveCommonRender_SimpleScreen>();
  // The list of materials is still empty in this frame, so the image goes out to the temporary
  // target and back and has to match bit for bit.
  f.render.RunFrame();
  EXPECT_EQ(f.render.Screen()->Pixels(), painter->image->Pixels());
  // Two probe materials run in list order: 10 * (10 * 0.r + 1) + 1 on red.
  chain->mats = {testsupport::OrderProbeMaterial("m1", 1), testsupport::OrderProbeMaterial("m2", 1)};
  f.render.RunFrame();
  // Read from the painter's own image, which the effects never write to, so it is the red value
  // before either material. For r = 0.2 the chain gives 3 and then 31.
  const float r = painter->image->At(2, 3).x;
  EXPECT_FLOAT_EQ(f.render.Screen()->At(2, 3).x, (r * 10 + 1) * 10 + 1);
}

TEST(ScreenEffects, WithoutARenderActionOrMaterialNothingIsRecordedAndTheCauseIsLoggedOnce) {
  EffectsFixture f(16, 8);
  LogCapture log;
  Camera* camera = f.render.AddCamera("cam");
  // Registering a null action is accepted; the problem is reported only when a frame is rendered.
  Common_RenderFeature::AddCamera_ScreenEffect(camera, 300, nullptr);
  f.render.RunFrame();
  // The second frame repeats the failure, so a message logged per frame would be counted twice.
  f.render.RunFrame();
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("Screen Effect").empty());
  int lines = 0;
  for (const auto& [level, line] : log.Lines()) lines += line.find("no render action") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // Taken away before the component exists, so the blur never gets hold of its material. The
  // component then replaces the null action, since both are registered under the same camera.
  f.resources->materials.erase("mat_screenBlur.mat");
  camera->Object().AddComponent<ActiveCommon_BlurScreen>();
  f.render.RunFrame();
  f.render.RunFrame();
  EXPECT_TRUE(Only<cmd::Blit>(CommandsOf(f.render.Trace().cameras[0], "Screen Effect")).empty());
  lines = 0;
  for (const auto& [level, line] : log.Lines())
    lines += line.find("mat_screenBlur.mat cannot be loaded") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST(CleanAlpha, ClosesItsMarkerAndRestoresTheCameraMatricesOnEveryPath) {
  EffectsFixture f(8, 6);
  // Placed away from the origin so that its view matrix is not the identity; a pass that left its
  // own matrices behind would be noticed.
  Camera* camera = f.render.AddCamera("cam", {0, 1, 4});
  auto bloom = std::make_shared<Bloom_RenderPass::Setting>();
  bloom->_needCleanAlpha = true;
  bloom->_iterations = 0;  // the clean-alpha pass alone changes the image
  Common_RenderFeature::AddCamera_Bloom(camera, bloom);
  // A clean-alpha material counting its pixels; then one whose kernel throws.
  ShaderPass pass = testsupport::ProbePass("count", [](const Fragment&) { return Vector4{1, 0, 0, 1}; });
  // Additive blending turns red into a counter: a pixel missed by the triangle stays at the clear
  // colour, and one drawn twice gains 2.
  pass.state.blend = BlendMode::Additive;
  f.resources->materials["mat_screenCleanAlpha.mat"] = std::make_shared<Material>(
      "mat_screenCleanAlpha.mat", std::make_shared<Shader>("count", std::vector{pass}));
  // Taken before the first frame and compared at the end, so a command buffer not returned by
  // either the normal or the throwing frame shows as a difference.
  const int outstanding = CommandBufferPool::Outstanding();
  f.render.RunFrame();
  const CameraRecord& c = f.render.Trace().cameras[0];
  const auto lists = c.ListsNamed("Clean Alpha");
  // The work is submitted as three lists: the middle one draws the triangle, and the last one puts
  // the camera matrices back and closes the marker. Keeping the restore in a list of its own lets
  // it run even when the draw fails.
  ASSERT_EQ(lists.size(), 3u);
  // The clear colour's red plus one: the triangle covered every pixel once.
  for (const Vector4& p : f.render.Screen()->Pixels()) EXPECT_FLOAT_EQ(p.x, camera->ClearColor().x + 1);
  const auto restored = Only<cmd::SetViewProjection>(lists[2]->commands);
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].view, camera->WorldToCameraMatrix());
  EXPECT_EQ(restored[0].projection, camera->ProjectionMatrix());
  const MeshPtr triangle = ScreenMesh_RenderPass::FullscreenTriangle();
  EXPECT_EQ(Only<cmd::DrawMesh>(lists[1]->commands).at(0).mesh, triangle);

  ShaderPass throwing;
  // Throws when the shader is asked for its span function, so the failure happens while the draw
  // list is being executed.
  throwing.fragment = [](const ShaderInputs&) -> SpanShader { throw std::runtime_error("kernel failed"); };
  // The pass has already run with the counting material, so the throwing one is put straight on
  // the pass.
  f.feature->cleanAlphaPass->material =
      std::make_shared<Material>("throwing", std::make_shared<Shader>("throwing", std::vector{throwing}));
  LogCapture log;
  f.render.RunFrame();
  // RunFrame itself does not throw: the error is caught and logged under the pass name.
  EXPECT_TRUE(log.Contains("Clean Alpha.Execute: kernel failed"));
  EXPECT_FALSE(log.Contains("left profiling markers open"));
  const auto again = f.render.Trace().cameras[0].ListsNamed("Clean Alpha");
  // Still three lists, so the closing one was submitted after the failure; without it the marker
  // would stay open and later passes would draw with the wrong matrices.
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(Only<cmd::EndSample>(again[2]->commands).size(), 1u);
  EXPECT_EQ(f.render.Pipeline().Context().View(), camera->WorldToCameraMatrix());
  EXPECT_EQ(CommandBufferPool::Outstanding(), outstanding);
  EXPECT_EQ(ScreenMesh_RenderPass::FullscreenTriangle(), triangle);  // made once
}

TEST(RefractionMask, DrawsOnlyWaterPixelsIntoTheCameraTargetAndAFaultyWaterFailsOnlyThatFrame) {
  EffectsFixture f(16, 16);
  Camera* camera = f.render.AddCamera("cam", {0, 0, 5});
  camera->SetFieldOfView(60);
  camera->Object().AddComponent<ActiveCommonRender_WaterRefractionMask>();
  // No water: the list still runs, empty.
  f.render.RunFrame();
  auto lists = f.render.Trace().cameras[0].ListsNamed("RefractionMaskPass");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0]->commands.empty());
  // A copy and not a reference, because the next frame draws over the screen.
  const std::vector<Vector4> before = f.render.Screen()->Pixels();

  ShaderPass mask = testsupport::ProbePass("mask", [](const Fragment&) { return Vector4{1, 0, 1, 0}; });
  // The mask pass picks shader passes by this LightMode tag, so the probe is drawn by it and not
  // by the normal object passes.
  mask.tags = {{"LightMode", "RefractionMask"}};
  auto water = f.render.Engine().CreateObject("water");
  water->SetLocalScale({2, 2, 2});
  water->SetLocalRotation(Quaternion::AngleAxis(90, {1, 0, 0}));  // the plane faces the camera
  water->AddComponent<MeshRenderer>(
      Mesh::Plane(), std::make_shared<Material>("water", std::make_shared<Shader>("w", std::vector{mask})));
  // The ShallowWater component marks the object as water; the renderer alone would not bring it
  // into the mask.
  water->AddComponent<ShallowWater>();
  f.render.RunFrame();
  int covered = 0;
  const auto& after = f.render.Screen()->Pixels();
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Pixels equal to the earlier frame are taken as not covered; every other one must hold the
    // exact mask colour, including its zero alpha.
    if (after[i] == before[i]) continue;
    EXPECT_EQ(after[i], (Vector4{1, 0, 1, 0}));
    ++covered;
  }
  // The plane spans 2 of the view's 2 * tan(30) * 5 = 5.77 units: about 5.5 of 16 pixels a side.
  EXPECT_GT(covered, 16);
  // 5.5 squared is about 30 pixels. The limits, 4 x 4 and 7 x 7, leave room for how the edges fall
  // on the pixel grid.
  EXPECT_LT(covered, 49);

  auto broken = f.render.Engine().CreateObject("no renderer");
  broken->AddComponent<ShallowWater>();
  LogCapture log;
  f.render.RunFrame();
  EXPECT_TRUE(log.Contains("water object no renderer has no renderer"));
  // One water object without a renderer drops the whole list for this frame, including the mask of
  // the intact water.
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("RefractionMaskPass").empty());
  Engine& e = f.render.Engine();
  e.Destroy(broken.get());
  f.render.RunFrame();  // drawn before the end of frame takes it away
  f.render.RunFrame();
  // With the faulty object gone the list is back, so the failure left nothing behind in the pass.
  EXPECT_EQ(f.render.Trace().cameras[0].ListsNamed("RefractionMaskPass").size(), 1u);
}
