// The render feature's registries and pass selection: replacing and removing entries, the queue
// and run order of grab, its objects pass, clean alpha and bloom, two cameras keeping their own
// settings in one frame, destroyed cameras pruned and never inherited, and the components'
// registration rules.
#include <gtest/gtest.h>

#include "effects/Components/ActiveCommonRender_ScreenEffect.h"
#include "effects/Components/ActiveCommonRender_Simple.h"
#include "effects/EffectsFixture.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"

using namespace player;
using namespace OrvelHot;
using effectstest::EffectsFixture;

// The registry is keyed by camera id, so two components on one camera share a single entry. The
// later registration replaces the earlier one, and a removal erases the entry without asking which
// component wrote it.
TEST(RenderFeature, TwoBloomComponentsOnOneCameraKeepTheSecondsSettingAndEitherDisableRemovesIt) {
  EffectsFixture f(64, 32);
  Camera* camera = f.render.AddCamera("cam");
  auto* first = camera->Object().AddComponent<ActiveCommonRender_Bloom>();
  auto* second = camera->Object().AddComponent<ActiveCommonRender_Bloom>();
  ASSERT_EQ(Common_RenderFeature::cam2Bloom.count(camera->Id()), 1u);
  EXPECT_EQ(Common_RenderFeature::cam2Bloom[camera->Id()], second->setting);
  // The registry holds the component's own object: a change shows on the next frame.
  second->setting->_intensity = 0.25f;
  f.render.RunFrame();
  const auto blits =
      effectstest::Only<cmd::Blit>(effectstest::CommandsOf(f.render.Trace().cameras[0], "bloom pass"));
  ASSERT_FALSE(blits.empty());
  // The last blit is the combine step, the one that carries the intensity to the screen.
  EXPECT_EQ(*blits.back().values.FindFloat("_Intensity"), 0.25f);
  // The first component's setting was replaced long ago, yet its disable takes away the second's
  // entry, although the second is still enabled.
  first->SetEnabled(false);
  EXPECT_EQ(Common_RenderFeature::cam2Bloom.count(camera->Id()), 0u);
  second->SetEnabled(false);  // removing an absent entry is no error
}

TEST(RenderFeature, QueuesGrabItsObjectsPassCleanAlphaAndBloomInThatOrder) {
  EffectsFixture f(64, 32);
  Camera* camera = f.render.AddCamera("cam");
  DrawObjectsSettings objects;
  objects.passTag = "caller's tag";
  objects.Event = AfterRenderingOpaques;
  // A non-null settings record adds a second pass that draws objects right after the grab, at the
  // same event. Its tag is overwritten, so the pass appears in the trace as "GrabRenderPass".
  Common_RenderFeature::AddCamera_GrabScreen(camera, AfterRenderingOpaques,
                                             GrabScreen_RenderPass::GrabSize::HALF, &objects);
  EXPECT_EQ(objects.passTag, "GrabRenderPass");  // the caller's record is changed
  auto bloom = std::make_shared<Bloom_RenderPass::Setting>();
  // This flag alone brings in the separate "Clean Alpha" pass. That pass has its own event, 250,
  // and does not follow the bloom's rpEvent of 300.
  bloom->_needCleanAlpha = true;
  bloom->rpEvent = AfterRenderingOpaques;
  Common_RenderFeature::AddCamera_Bloom(camera, bloom);
  f.render.RunFrame();
  const CameraRecord& c = f.render.Trace().cameras[0];
  // Each record pairs a pass name with its event. The queue lists the renderer's two draw passes
  // first and then the feature's passes in the order they were added.
  const std::vector<PassRecord> queued{{"Draw Opaque Objects", 250}, {"Draw Transparent Objects", 450},
                                       {"grab pass", 300},           {"GrabRenderPass", 300},
                                       {"Clean Alpha", 250},         {"bloom pass", 300}};
  // Passes run by rising event. The three at 300 keep their queue order, so the grab is taken
  // before its objects are drawn and the bloom comes last. At 250, Clean Alpha runs ahead of the
  // opaque draw although it was queued after it.
  const std::vector<PassRecord> run{{"Clean Alpha", 250}, {"Draw Opaque Objects", 250},
                                    {"grab pass", 300},   {"GrabRenderPass", 300},
                                    {"bloom pass", 300},  {"Draw Transparent Objects", 450}};
  EXPECT_EQ(c.queued, queued);
  EXPECT_EQ(c.run, run);
  // With clean alpha the camera image is first copied through pass 9.
  const auto blits = effectstest::Only<cmd::Blit>(effectstest::CommandsOf(c, "bloom pass"));
  ASSERT_GE(blits.size(), 2u);
  EXPECT_EQ(blits[0].pass, 9);
  EXPECT_EQ(blits[0].dest.name, "Bloom Buffer");
  EXPECT_EQ(blits[1].source.name, "Bloom Buffer");
}

TEST(RenderFeature, TwoCamerasWithDifferentSettingsKeepTheirOwnInOneFrame) {
  EffectsFixture f(64, 32);
  Camera* a = f.render.AddCamera("a");
  Camera* b = f.render.AddCamera("b");
  // The greater depth makes b render second, so cams[0] below is a and cams[1] is b.
  b->SetDepth(1);
  auto sa = std::make_shared<Bloom_RenderPass::Setting>();
  sa->_threshold = 0.5f;
  sa->_iterations = 1;
  auto sb = std::make_shared<Bloom_RenderPass::Setting>();
  sb->_threshold = 2.0f;
  sb->_highQuality = false;
  Common_RenderFeature::AddCamera_Bloom(a, sa);
  Common_RenderFeature::AddCamera_Bloom(b, sb);
  // Only b gets a grab, and with no settings record there is no objects pass behind it. Camera a
  // must therefore show no grab list at all.
  Common_RenderFeature::AddCamera_GrabScreen(b, 500, GrabScreen_RenderPass::GrabSize::QUARTER, nullptr);
  f.render.RunFrame();
  const auto& cams = f.render.Trace().cameras;
  ASSERT_EQ(cams.size(), 2u);
  const auto ba = effectstest::Only<cmd::Blit>(effectstest::CommandsOf(cams[0], "bloom pass"));
  const auto bb = effectstest::Only<cmd::Blit>(effectstest::CommandsOf(cams[1], "bloom pass"));
  EXPECT_EQ(*ba.front().values.FindFloat("_Threshold"), 0.5f);
  EXPECT_EQ(*bb.front().values.FindFloat("_Threshold"), 2.0f);
  // The final combine pass depends on quality: a keeps the default and ends with pass 8, while b
  // has _highQuality off and ends with pass 7. A setting leaking from one camera to the other
  // would show up here or in the thresholds.
  EXPECT_EQ(ba.back().pass, 8);
  EXPECT_EQ(bb.back().pass, 7);
  EXPECT_EQ(ba.size(), 4u);  // prefilter, one downsample, copy, combine
  EXPECT_TRUE(cams[0].ListsNamed("grab pass").empty());
  const auto grab =
      effectstest::Only<cmd::GetTemporary>(effectstest::CommandsOf(cams[1], "grab pass / OnCameraSetup"));
  ASSERT_EQ(grab.size(), 1u);
  // A quarter of the 64 pixel width.
  EXPECT_EQ(grab[0].desc.width, 16);
}

TEST(RenderFeature, ADestroyedCamerasEntriesArePrunedAndNeverInherited) {
  EffectsFixture f(32, 16);
  Camera* doomed = f.render.AddCamera("doomed");
  // Copied now because the camera pointer must not be used once the camera has been destroyed.
  const std::uint64_t doomedId = doomed->Id();
  // The component lives on another object, so destroying the camera does not disable it.
  auto holder = f.render.Engine().CreateObject("holder");
  auto* bloom = holder->AddComponent<ActiveCommonRender_Bloom>();
  // Holder has no camera of its own, so the component is switched off, handed the doomed camera
  // and switched on again, which registers it under that camera's id.
  bloom->SetEnabled(false);
  bloom->myCamera = CameraHandle(doomed);
  bloom->SetEnabled(true);
  ASSERT_EQ(Common_RenderFeature::cam2Bloom.count(doomedId), 1u);
  f.render.Engine().Destroy(&doomed->Object());
  // The destruction is completed by this frame; the later frame, with a live camera to render,
  // gives the registry its chance to prune.
  f.render.RunFrame();
  Camera* next = f.render.AddCamera("next");
  f.render.RunFrame();
  EXPECT_EQ(Common_RenderFeature::cam2Bloom.count(doomedId), 0u);
  // Ids are not reused here, so the new camera cannot pick up a leftover entry. That matters
  // because the component on holder is still enabled at this point.
  EXPECT_NE(next->Id(), doomedId);
  // With the doomed camera gone, index 0 is the new one.
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("bloom pass").empty());
  // Its disable still finds the handle and removes nothing more, without an error.
  LogCapture log;
  bloom->SetEnabled(false);
  EXPECT_FALSE(log.Contains("camera is empty"));
}

TEST(RenderFeature, EmptyCamerasRaiseExceptInTheScreenEffectsRemoval) {
  EffectsFixture f(32, 16);
  // A direct call lets the exception through to the caller, unlike the component calls further
  // down, whose errors end up in the log.
  EXPECT_THROW(Common_RenderFeature::AddCamera_Bloom(nullptr, std::make_shared<Bloom_RenderPass::Setting>()),
               std::invalid_argument);
  EXPECT_THROW(Common_RenderFeature::RemoveCamera_GrabScreen(CameraHandle()), std::invalid_argument);
  LogCapture log;
  auto cameraless = f.render.Engine().CreateObject("no camera");
  // Adding a component enables it, but without a camera there is no id to register under, so both
  // registries stay empty and the test goes on.
  cameraless->AddComponent<ActiveCommonRender_Bloom>();
  cameraless->AddComponent<ActiveCommon_BlurScreen>();
  EXPECT_TRUE(Common_RenderFeature::cam2Bloom.empty());
  EXPECT_TRUE(Common_RenderFeature::cam2ScreenEffect.empty());
  // Deactivating the object disables both components, so both removals are attempted with an empty
  // camera.
  cameraless->SetActive(false);
  // The bloom component's removal raised (logged at the boundary); the blur one skipped it.
  int raised = 0;
  // Matching on "OnDisable" limits the count to removals; a message from the enable step does not
  // match.
  for (const auto& [level, line] : log.Lines())
    raised += line.find("OnDisable: camera is empty") != std::string::npos;
  EXPECT_EQ(raised, 1);
}

TEST(RenderFeature, ScreenEffectsRunAtTheComponentsEventAndObjectSettersRegisterWhileDisabled) {
  EffectsFixture f(32, 16);
  Camera* camera = f.render.AddCamera("cam");
  camera->Object().AddComponent<ActiveCommon_BlurScreen>();
  // 300 is the component's default event, and the record found in the run order below has to carry
  // the same value.
  EXPECT_EQ(Common_RenderFeature::cam2ScreenEffect[camera->Id()]->passEvent, 300);
  auto* objects = camera->Object().AddComponent<ActiveCommonRender_RenderObject>();
  // Disabling removes the pass that adding the component had registered, so the entry seen after
  // SetLayMask can only come from the setter.
  objects->SetEnabled(false);
  EXPECT_EQ(Common_RenderFeature::cam2RenderPass.count(camera->Id()), 0u);
  objects->SetLayMask({"Water", "UI", "no such layer"});
  ASSERT_EQ(Common_RenderFeature::cam2RenderPass.count(camera->Id()), 1u);
  // Water is layer 4 and UI layer 5, giving 16 | 32 = 48. The unknown name adds no bit and does
  // not spoil the other two.
  EXPECT_EQ(Common_RenderFeature::cam2RenderPass[camera->Id()]->LayerMask(), (1 << 4) | (1 << 5));
  f.render.RunFrame();
  const auto& run = f.render.Trace().cameras[0].run;
  EXPECT_NE(std::find(run.begin(), run.end(), PassRecord{"Screen Effect", 300}), run.end());
  // Clear empties the registries even though the blur component is still enabled.
  Common_RenderFeature::Clear();
  EXPECT_TRUE(Common_RenderFeature::cam2ScreenEffect.empty());
  EXPECT_TRUE(Common_RenderFeature::cam2RenderPass.empty());
}

TEST(RenderFeature, ADrawObjectsPassIsBuiltFromItsSettingsRecord) {
  DrawObjectsSettings s;
  s.passTag = "Outline";
  s.Event = 420;
  s.filterSettings.renderQueueType = RenderQueueType::Transparent;
  // 6 is binary 110, so layers 1 and 2.
  s.filterSettings.layerMask = 6;
  s.filterSettings.passNames = {"Outline"};
  s.overrideMaterial = testsupport::OrderProbeMaterial("override", 2);
  s.overrideMaterialPassIndex = 1;
  s.overrideDepthState = true;
  s.enableWrite = false;
  s.depthCompareFunction = CompareFunction::Greater;
  s.stencilSettings.overrideStencilState = true;
  s.stencilSettings.stencilReference = 3;
  s.stencilSettings.passOperation = StencilOp::Replace;
  const auto pass = Common_RenderFeature::BuildPass(s);
  EXPECT_EQ(pass->Name(), "Outline");
  EXPECT_EQ(pass->renderPassEvent, 420);
  // Transparent queues begin just above 2500, the last opaque queue.
  EXPECT_EQ(pass->QueueRange().lower, 2501);
  EXPECT_EQ(pass->LayerMask(), 6);
  EXPECT_EQ(pass->ShaderPassNames(), std::vector<std::string>{"Outline"});
  EXPECT_EQ(pass->OverrideMaterial(), s.overrideMaterial);
  EXPECT_EQ(pass->OverrideMaterialPassIndex(), 1);
  // The override is optional: first it has to exist, then its first member is the depth write
  // flag, which is false here because enableWrite is.
  ASSERT_TRUE(pass->DepthOverride());
  EXPECT_FALSE(pass->DepthOverride()->first);
  ASSERT_TRUE(pass->StencilOverride());
  EXPECT_EQ(pass->StencilOverride()->reference, 3);
  EXPECT_EQ(pass->StencilOverride()->pass, StencilOp::Replace);
  // Only the two switches are turned off; the compare function, write flag and stencil values stay
  // filled in. The switches alone decide whether an override exists, so leftover values must not
  // bring one back.
  s.overrideDepthState = false;
  s.stencilSettings.overrideStencilState = false;
  EXPECT_FALSE(Common_RenderFeature::BuildPass(s)->DepthOverride());
  EXPECT_FALSE(Common_RenderFeature::BuildPass(s)->StencilOverride());
}
