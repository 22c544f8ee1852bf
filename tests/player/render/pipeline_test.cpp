// The pipeline contract: camera order and stacks, the stable event sort with the built-in draws,
// the stage order of passes, the boundary around callbacks, balanced profiling markers, the
// render step's place in the engine frame, spaces, blits and temporaries.
#include <gtest/gtest.h>

#include <stdexcept>

#include "player/EngineLog.h"
#include "player/SceneObject.h"
#include "player/render/MeshRenderer.h"
#include "support/RenderFixture.h"

using namespace player;
using testsupport::RenderFixture;

namespace {

// Probe passes and components append a line to one shared log for each engine callback they
// receive, and the tests compare that log, or the pipeline's own trace, with an exact expected
// order. The PipelineTest fixture points the global at its vector before each test and clears it
// afterwards, so a probe may run only inside such a test. Frames are driven through RenderFixture,
// which supplies the engine, the pipeline and the cameras. The remaining tests use no log: they
// check matrices, blitted pixels and the temporary pool directly.
std::vector<std::string>* g_calls = nullptr;

// Each callback logs the pass name plus a suffix, and Execute adds the camera's name so that calls
// for different cameras can be told apart. Execute logs before it throws, so a failing pass still
// leaves its entry.
struct ProbePass : RenderPass {
  std::string name;
  bool throwInExecute = false;
  ProbePass(std::string n, int event) : name(std::move(n)) { renderPassEvent = event; }
  std::string Name() const override { return name; }
  void OnCameraSetup(CommandBuffer&, const RenderingData&) override { g_calls->push_back(name + ".setup"); }
  void Configure(CommandBuffer&, const RenderTextureDescriptor&) override {
    g_calls->push_back(name + ".configure");
  }
  void Execute(RenderContext&, const RenderingData& data) override {
    g_calls->push_back(name + ".execute@" + data.camera->Object().Name());
    if (throwInExecute) throw std::runtime_error("probe failed");
  }
  void OnCameraCleanup(CommandBuffer&) override { g_calls->push_back(name + ".cleanup"); }
};

// Holds plain pointers and owns nothing: the passes must outlive every frame that is run. They are
// enqueued in vector order for each camera, and the expected order of passes with equal events
// rests on that.
struct ProbeFeature : RenderFeature {
  std::vector<ProbePass*> passes;
  void AddRenderPasses(Renderer& renderer, const RenderingData&) override {
    for (ProbePass* p : passes) renderer.EnqueuePass(p);
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> calls;
};

}  // namespace

// The order of creation is deliberately at odds with the order of drawing: the camera with depth 5
// is added before the one with depth -1, so only sorting by depth gives the expected trace.
TEST_F(PipelineTest, CamerasRenderByDepthWithTheirStacksAndPassesRunStageByStage) {
  RenderFixture f(16, 8);
  auto feature = std::make_shared<ProbeFeature>();
  ProbePass late("late", 600), early("early", 250), mid("mid", 300), sameAsOpaque("also250", 250);
  feature->passes = {&late, &early, &mid, &sameAsOpaque};
  f.Pipeline().AddFeature(feature);
  Camera* second = f.AddCamera("second");
  second->SetDepth(5);
  Camera* first = f.AddCamera("first");
  first->SetDepth(-1);
  Camera* overlay = f.AddCamera("overlay");
  overlay->SetRenderType(CameraRenderType::Overlay);
  // The overlay is drawn because of this entry, directly after the camera whose stack holds it and
  // before the camera of depth 5.
  first->Stack()->push_back(CameraHandle(overlay));
  Camera* loose = f.AddCamera("loose overlay");  // in no stack: never drawn
  loose->SetRenderType(CameraRenderType::Overlay);

  f.RunFrame();
  const FrameTrace& trace = f.Trace();
  ASSERT_EQ(trace.cameras.size(), 3u);
  EXPECT_EQ(trace.cameras[0].camera, "first");
  EXPECT_EQ(trace.cameras[1].camera, "overlay");
  EXPECT_TRUE(trace.cameras[1].overlay);
  EXPECT_EQ(trace.cameras[2].camera, "second");

  const CameraRecord& c = trace.cameras[0];
  // The queue as filled, before sorting: the two built-in draws come first, then the feature's
  // passes in the order of its vector.
  const std::vector<PassRecord> queued{{"Draw Opaque Objects", 250},
                                       {"Draw Transparent Objects", 450},
                                       {"late", 600},
                                       {"early", 250},
                                       {"mid", 300},
                                       {"also250", 250}};
  // Three entries share event 250. "early" and "also250" keep their queue order, while the opaque
  // draw, though queued ahead of both, runs after them: a feature's pass at the same event
  // precedes the built-in draw.
  const std::vector<PassRecord> run{{"early", 250},
                                    {"also250", 250},
                                    {"Draw Opaque Objects", 250},
                                    {"mid", 300},
                                    {"Draw Transparent Objects", 450},
                                    {"late", 600}};
  EXPECT_EQ(c.queued, queued);
  EXPECT_EQ(c.run, run);

  // One camera's calls: every setup, then configure + execute pass by pass, then every cleanup.
  const std::vector<std::string> firstCamera(calls.begin(), calls.begin() + 16);
  // Four passes with four callbacks each make the 16 entries of one camera. The built-in draws are
  // not probes and leave no entry. Setup and cleanup follow the sorted order too, not the queue
  // order.
  const std::vector<std::string> expected{
      "early.setup",     "also250.setup",       "mid.setup",         "late.setup",
      "early.configure", "early.execute@first", "also250.configure", "also250.execute@first",
      "mid.configure",   "mid.execute@first",   "late.configure",    "late.execute@first",
      "early.cleanup",   "also250.cleanup",     "mid.cleanup",       "late.cleanup"};
  EXPECT_EQ(firstCamera, expected);
  // Three drawn cameras, the overlay included, times 16 calls is 48. The loose overlay would have
  // raised this to 64.
  EXPECT_EQ(calls.size(), 48u);
}

// The failing pass has the lower event, so "good" can only appear in the log if the exception was
// stopped at the callback of "bad".
TEST_F(PipelineTest, AThrowingPassIsLoggedAndTheFrameGoesOn) {
  RenderFixture f(8, 8);
  LogCapture log;
  auto feature = std::make_shared<ProbeFeature>();
  ProbePass bad("bad", 300), good("good", 400);
  bad.throwInExecute = true;
  feature->passes = {&bad, &good};
  f.Pipeline().AddFeature(feature);
  f.AddCamera("a")->SetDepth(0);
  f.AddCamera("b")->SetDepth(1);
  f.RunFrame();
  // The log entry names the pass and the callback, then gives the exception's text.
  EXPECT_TRUE(log.Contains("bad.Execute: probe failed"));
  // "bad" is listed for camera b as well: a failure under one camera does not drop the pass for
  // the next one.
  const std::vector<std::string> executed{"bad.execute@a", "good.execute@a", "bad.execute@b",
                                          "good.execute@b"};
  std::vector<std::string> got;
  for (const auto& call : calls)
    if (call.find(".execute") != std::string::npos) got.push_back(call);
  EXPECT_EQ(got, executed);
}

// The pass opens a marker and never ends it; the pipeline has to name it in the log and close it
// by the end of the frame.
TEST_F(PipelineTest, MarkersLeftOpenAreReportedAndClosed) {
  struct Unbalanced : RenderPass {
    std::string Name() const override { return "unbalanced"; }
    void Execute(RenderContext& context, const RenderingData&) override {
      // The pooled list goes back at the end of this scope, which the count of outstanding buffers
      // confirms after the frame.
      PooledCommandBuffer list("unbalanced");
      list->BeginSample("left open");
      context.ExecuteCommandBuffer(*list);
    }
  };
  struct Feature : RenderFeature {
    Unbalanced pass;
    void AddRenderPasses(Renderer& r, const RenderingData&) override { r.EnqueuePass(&pass); }
  };
  RenderFixture f(8, 8);
  LogCapture log;
  f.Pipeline().AddFeature(std::make_shared<Feature>());
  f.AddCamera("cam");
  // The pool's count is static, so the test compares against a value taken before the frame rather
  // than against zero.
  const int outstanding = CommandBufferPool::Outstanding();
  f.RunFrame();
  EXPECT_TRUE(log.Contains("camera cam left profiling markers open: \"left open\""));
  EXPECT_TRUE(f.Pipeline().Context().OpenMarkers().empty());
  EXPECT_EQ(CommandBufferPool::Outstanding(), outstanding);
}

TEST_F(PipelineTest, TheRenderStepRunsAfterUpdatesAndBeforeTeardown) {
  struct Recorder : SceneComponent {
    void Update() override {
      g_calls->push_back("Update");
      // Destruction is requested in the middle of Update but carried out later: OnDestroy must
      // come after the camera has rendered in the same frame.
      Object().GetEngine().Destroy(&Object());
    }
    void OnDestroy() override { g_calls->push_back("OnDestroy"); }
  };
  RenderFixture f(8, 8);
  f.AddCamera("cam");
  f.Engine().CreateObject("recorder")->AddComponent<Recorder>();
  // The callback is registered on the class, not on this fixture's pipeline, and captures the test
  // object. It has to be removed by its id before the test ends, or it would be left with a
  // dangling pointer.
  const int id =
      RenderPipeline::AddBeginCameraRendering([this](RenderContext&, Camera&) { calls.push_back("render"); });
  f.RunFrame();
  RenderPipeline::RemoveBeginCameraRendering(id);
  EXPECT_EQ(calls, (std::vector<std::string>{"Update", "render", "OnDestroy"}));
}

TEST(RenderSpaces, WorldMatricesComposeThroughParentsAndTheDeviceRemapsDepth) {
  RenderFixture f(8, 8);
  auto parent = f.Engine().CreateObject("parent");
  parent->SetLocalPosition({1, 2, 3});
  parent->SetLocalRotation(Quaternion::AngleAxis(90, {0, 1, 0}));
  parent->SetLocalScale({2, 2, 2});
  auto child = f.Engine().CreateObject("child", parent.get());
  child->SetLocalPosition({1, 0, 0});
  // Rotating +x by 90 degrees about +y gives -z; scaled by 2 and moved: (1, 2, 1).
  const Vector3 p = child->WorldPosition();
  EXPECT_NEAR(p.x, 1, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
  EXPECT_NEAR(p.z, 1, 1e-6);

  // A camera looks down its -z: a point in front of it has negative view z.
  Camera* camera = f.AddCamera("cam", {0, 0, 5});
  // Near plane 1 and far plane 9 are the two view depths probed below, as z = -1 and z = -9.
  camera->SetClipPlanes(1, 9);
  const Vector3 inView = camera->WorldToCameraMatrix().MultiplyPoint({0, 0, 0});
  EXPECT_NEAR(inView.z, -5, 1e-6);
  const Matrix4x4 projection = camera->ProjectionMatrix();
  // Device depth is 0.5 * ndc + 0.5 for the two planes: near goes from -1 to 0, far from 1 to 1.
  // Depth therefore grows with distance and is not reversed.
  const Matrix4x4 device = GetDeviceProjectionMatrix(projection, true);
  EXPECT_NE(device, projection);
  struct Case {
    float viewZ, clipNdc, deviceDepth;
  };
  for (const Case& c : {Case{-1, -1, 0}, Case{-9, 1, 1}}) {
    EXPECT_NEAR(projection.MultiplyPoint({0, 0, c.viewZ}).z, c.clipNdc, 1e-5);
    EXPECT_NEAR(device.MultiplyPoint({0, 0, c.viewZ}).z, c.deviceDepth, 1e-5);
  }
}

TEST(RenderBlit, KernelsRunPerDestinationPixelAtTexelCentresAndPlainBlitsTakePointSamples) {
  RenderFixture f(8, 8);
  RenderContext& context = f.Pipeline().Context();
  // The source is 7 x 5 and the target 3 x 4, so no axis has a whole-number ratio and a wrong
  // rounding or a swapped axis shows up.
  auto source = testsupport::SeededImage(7, 5, 11);
  auto dest = std::make_shared<RenderTexture>("dest", RenderTextureDescriptor{3, 4, 0, FilterMode::Point});
  auto probe = std::make_shared<Material>(
      "uv probe",
      std::make_shared<Shader>("probe", std::vector{testsupport::ProbePass("uv", [](const Fragment& fr) {
                                 return Vector4{fr.uv.x, fr.uv.y, 0, 1};
                               })}));
  CommandBuffer list("blits");
  // The kernel writes its own uv as the colour, so each target pixel tells where it was evaluated:
  // pixel (0, 0) must hold (0.5 / 3, 0.5 / 4), not (0, 0).
  list.Blit(source, dest, probe, 0);
  context.ExecuteCommandBuffer(list);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_FLOAT_EQ(dest->At(x, y).x, (x + 0.5f) / 3);
      EXPECT_FLOAT_EQ(dest->At(x, y).y, (y + 0.5f) / 4);
    }
  // Without clearing, the next execution would replay the earlier blit as well.
  list.Clear();
  list.Blit(source, dest);
  context.ExecuteCommandBuffer(list);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      // Texel (i, j) of the source holds the centre of destination pixel (x, y).
      const int i = static_cast<int>((x + 0.5) / 3 * 7), j = static_cast<int>((y + 0.5) / 4 * 5);
      // For pixel (1, 3): 1.5 / 3 * 7 = 3.5 gives i = 3, and 3.5 / 4 * 5 = 4.375 gives j = 4. The
      // comparison is exact because a point sample copies a texel without blending neighbours.
      EXPECT_EQ(dest->At(x, y), source->At(i, j));
    }
  // "_MainTex_TexelSize" reaches the kernel; a name bound nowhere reads 0.
  ShaderPass pass;
  // Inputs are read once, when the kernel is built; the inner function captures the values and
  // runs per pixel without any lookup by name.
  pass.fragment = [](const ShaderInputs& in) {
    const Vector4 ts = in.Vector("_MainTex_TexelSize");
    const float missing = in.Float("_NotSet");
    return PerFragment([ts, missing](const Fragment&) { return Vector4{ts.x, ts.w, missing, 1}; });
  };
  auto sizeMaterial =
      std::make_shared<Material>("size probe", std::make_shared<Shader>("probe", std::vector{pass}));
  list.Clear();
  list.Blit(source, dest, sizeMaterial, 0);
  context.ExecuteCommandBuffer(list);
  // The x component is one over the source width and w is the source height, so both describe the
  // 7 x 5 source and not the 3 x 4 target.
  EXPECT_FLOAT_EQ(dest->At(1, 1).x, 1.0f / 7);
  EXPECT_FLOAT_EQ(dest->At(1, 1).y, 5);
  EXPECT_EQ(dest->At(1, 1).z, 0);
  // The shader has a single pass, so index 3 is rejected while the blit is being recorded, before
  // anything is executed.
  EXPECT_THROW(list.Blit(source, dest, sizeMaterial, 3), std::invalid_argument);
}

TEST(RenderTemporaries, RequestsOutsideThePixelBudgetOrWithoutPixelsAreRefused) {
  TemporaryTargets pool;
  // The limit is inclusive: 10 x 10 is exactly 100 and fits, 11 x 10 is 110 and does not. A width
  // of 0 is within the budget but refused for having no pixels.
  pool.SetPixelBudget(100);
  EXPECT_TRUE(pool.Fits({10, 10, 0, FilterMode::Point}));
  EXPECT_FALSE(pool.Fits({11, 10, 0, FilterMode::Point}));
  EXPECT_FALSE(pool.Fits({0, 10, 0, FilterMode::Point}));
  // Get reports a refusal by throwing, so a caller that wants to avoid the exception asks Fits
  // first.
  EXPECT_THROW(pool.Get("big", {11, 10, 0, FilterMode::Point}), std::length_error);
  const TexturePtr a = pool.Get("a", {4, 4, 0, FilterMode::Point});
  // The test still holds the pointer after this call: releasing the name is what makes the target
  // available again, not dropping the last reference.
  pool.Release("a");
  // A released target is reused for the next request of the same description.
  EXPECT_EQ(pool.Get("b", {4, 4, 0, FilterMode::Point}), a);
  // The target is now known as "b" only; the old name must not lead to it.
  EXPECT_EQ(pool.Find("a"), nullptr);
}
