// The bloom pass read from its recorded command lists: the pyramid's sizes, the pass indices of
// each quality setting, "_Curve", "_SampleScale" and the other values, and each case of bad
// input (iterations, image scale, empty cameras, the pixel budget, a missing material).
#include <gtest/gtest.h>

#include <cmath>

#include "effects/EffectsFixture.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"

using namespace player;
using namespace OrvelHot;
using effectstest::CommandsOf;
using effectstest::EffectsFixture;
using effectstest::Only;

namespace {

struct BloomRun {
  std::vector<cmd::GetTemporary> sizes;
  std::vector<cmd::Blit> blits;
  bool queued = false;
};

// Renders one frame with a camera of its own and takes the bloom commands out of its record. The
// camera is destroyed and a further frame run before returning, so that a later call on the same
// fixture does not find it.
BloomRun RenderBloom(EffectsFixture& f, const std::shared_ptr<Bloom_RenderPass::Setting>& setting,
                     Vector4 rect = {0, 0, 1, 1}) {
  static int n = 0;
  Camera* camera = f.render.AddCamera("bloom cam " + std::to_string(++n));
  camera->SetRect(rect);
  Common_RenderFeature::AddCamera_Bloom(camera, setting);
  f.render.RunFrame();
  BloomRun run;
  const CameraRecord& c = f.render.Trace().cameras.back();
  // Reserved targets and blits come from two separate lists, one recorded while configuring and
  // one while drawing. Both are copied here, before the next frame replaces the trace.
  run.sizes = Only<cmd::GetTemporary>(CommandsOf(c, "bloom pass / Configure"));
  run.blits = Only<cmd::Blit>(CommandsOf(c, "bloom pass"));
  // Kept apart from the blits because a pass can be queued and still record nothing, as it does
  // with 0 iterations.
  for (const auto& p : c.queued) run.queued = run.queued || p.name == "bloom pass";
  camera->Object().GetEngine().Destroy(&camera->Object());
  f.render.RunFrame();
  return run;
}

std::vector<int> Passes(const BloomRun& r) {
  std::vector<int> passes;
  // A blit without a material would otherwise be hard to tell from one that uses pass 0.
  for (const auto& b : r.blits) passes.push_back(b.material ? b.pass : -1);
  return passes;
}

}  // namespace

TEST(BloomPass, ThePyramidHalvesFromTheImageScaleAndLevelsNeverReachZero) {
  struct Case {
    int width, height, imageScale;
    std::vector<std::pair<int, int>> levels;
  };
  const Case cases[] = {
      {1280, 720, 2, {{640, 360}, {320, 180}, {160, 90}}},
      {1280, 720, 0, {{1280, 720}, {640, 360}, {320, 180}}},  // a scale below 1 is 1
      {1280, 720, -3, {{1280, 720}, {640, 360}, {320, 180}}},
      {5, 3, 2, {{2, 1}, {1, 1}, {1, 1}}},  // halving to 0 gives 1
  };
  for (const Case& c : cases) {
    EffectsFixture f(c.width, c.height);
    auto s = std::make_shared<Bloom_RenderPass::Setting>();
    s->_imageScale = c.imageScale;
    const BloomRun r = RenderBloom(f, s);
    // Three levels need two targets each, "Blur 1x" going down and "Blur 2x" going up, plus the
    // prefiltered image: 3 * 2 + 1 = 7.
    ASSERT_EQ(r.sizes.size(), 7u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.sizes[i].name, "Blur 1" + std::to_string(i));
      EXPECT_EQ(r.sizes[i + 3].name, "Blur 2" + std::to_string(i));
      // Both targets of a level share one size, so index i and its partner i + 3 are checked
      // against the same entry.
      for (int k : {i, i + 3}) {
        EXPECT_EQ(r.sizes[k].desc.width, c.levels[i].first) << c.width << "x" << c.height << " level " << i;
        EXPECT_EQ(r.sizes[k].desc.height, c.levels[i].second);
        EXPECT_EQ(r.sizes[k].desc.depthBufferBits, 0);
        EXPECT_EQ(r.sizes[k].desc.filter, FilterMode::Point);
      }
    }
    EXPECT_EQ(r.sizes[6].name, "prefiltered");
    // The prefiltered image keeps the camera's full width whatever the image scale: 1280 in the
    // first case, where level 0 is 640.
    EXPECT_EQ(r.sizes[6].desc.width, c.width);
  }
}

// Read the passes by position: prefilter, first downsample, two more downsamples, two upsamples,
// plain copy, final combine. Anti-flicker raises the first two by one (0 to 1, 2 to 3), and high
// quality raises the upsamples from 5 to 6 and the combine from 7 to 8. The prefilter offset is
// -0.5 only with anti-flicker on and high quality off.
TEST(BloomPass, QualityAndAntiFlickerPickThePasses) {
  struct Case {
    bool highQuality, antiFlicker;
    float prefilterOffs;
    std::vector<int> passes;  // -1: the plain copy
  };
  const Case cases[] = {
      {true, true, 0, {1, 3, 4, 4, 6, 6, -1, 8}},
      {false, true, -0.5f, {1, 3, 4, 4, 5, 5, -1, 7}},
      {true, false, 0, {0, 2, 4, 4, 6, 6, -1, 8}},
      {false, false, 0, {0, 2, 4, 4, 5, 5, -1, 7}},
  };
  for (const Case& c : cases) {
    EffectsFixture f(128, 64);
    auto s = std::make_shared<Bloom_RenderPass::Setting>();
    s->_highQuality = c.highQuality;
    s->_antiFlicker = c.antiFlicker;
    const BloomRun r = RenderBloom(f, s);
    EXPECT_EQ(Passes(r), c.passes) << c.highQuality << c.antiFlicker;
    EXPECT_EQ(*r.blits[0].values.FindFloat("_PrefilterOffs"), c.prefilterOffs);
    // The chain: source -> prefiltered -> Blur 10 -> 11 -> 12 -> Blur 21 -> Blur 20 -> source.
    EXPECT_EQ(r.blits[4].source.name, "Blur 12");
    EXPECT_EQ(r.blits[4].dest.name, "Blur 21");
    EXPECT_EQ(r.blits[5].dest.name, "Blur 20");
    EXPECT_EQ(r.blits[7].source.name, "Blur 20");
    EXPECT_EQ(r.blits[7].dest.name, "Screen");
  }
}

// With knee = threshold * softKnee + 0.00001, the curve is (threshold - knee, 2 * knee, 0.25 /
// knee, 0). The sample scale is 0.5 plus the fraction of log2(height) + radius - 8: for height 720
// and radius 2.5 that is 9.49185 - 5.5 = 3.99185, giving 1.49185.
TEST(BloomPass, TheMaterialValuesFollowTheFormulas) {
  struct Case {
    float threshold, softKnee, radius, intensity;
    int height;
    Vector4 curve;
    float sampleScale, expectThreshold, expectIntensity;
  };
  // This small term keeps 0.25 / knee finite when the threshold or the soft knee is 0.
  const float knee0 = 0.00001f;
  const Case cases[] = {
      // A negative threshold behaves as 0.
      {-1, 0.5f, 2.5f, 0.8f, 720, {-knee0, 2 * knee0, 0.25f / knee0, 0}, 1.49185f, 0, 0.8f},
      {0.8f,
       0.5f,
       2.5f,
       -2,
       1024,
       {0.8f - (0.4f + knee0), 2 * (0.4f + knee0), 0.25f / (0.4f + knee0), 0},
       1.0f,
       0.8f,
       0},
      {1.0f,
       0.0f,
       0.5f,
       1,
       720,
       {1 - knee0, 2 * knee0, 0.25f / knee0, 0},
       0.5f + (std::log2(720.0f) - 7.5f - 1),
       1.0f,
       1},
  };
  for (const Case& c : cases) {
    auto s = std::make_shared<Bloom_RenderPass::Setting>();
    s->_threshold = c.threshold;
    s->_softKnee = c.softKnee;
    s->_radius = c.radius;
    s->_intensity = c.intensity;
    EffectsFixture f(64, c.height);
    const BloomRun r = RenderBloom(f, s);
    const PropertyBlock& v = r.blits.at(0).values;
    EXPECT_FLOAT_EQ(*v.FindFloat("_Threshold"), c.expectThreshold);
    const Vector4 curve = *v.FindVector("_Curve");
    EXPECT_FLOAT_EQ(curve.x, c.curve.x);
    EXPECT_FLOAT_EQ(curve.y, c.curve.y);
    // The tolerance is relative because this value reaches 25000 when the knee is only the small
    // term; there it allows 0.025.
    EXPECT_NEAR(curve.z, c.curve.z, 1e-6 * c.curve.z);
    EXPECT_EQ(curve.w, 0);
    EXPECT_NEAR(*v.FindFloat("_SampleScale"), c.sampleScale, 1e-5) << c.height;
    EXPECT_FLOAT_EQ(*v.FindFloat("_Intensity"), c.expectIntensity);
  }
  // The logarithm is rounded to float before the radius is added: log2(1024) + 2.5 - 8 = 4.5 gives 1.0.
  Bloom_RenderPass::Setting s;
  EXPECT_EQ(Bloom_RenderPass::MaterialValues(s, 1024).sampleScale, 1.0f);
}

// One level takes 4 blits: prefilter, downsample, copy and combine. Each further level adds one
// downsample and one upsample, so three levels take 4 + 2 * 2 = 8.
TEST(BloomPass, BadIterationsAndEmptyCamerasDrawNoBloomOrAtMostThreeLevels) {
  struct Case {
    int iterations;
    Vector4 rect;
    std::size_t blits;
  };
  const Case cases[] = {
      {0, {0, 0, 1, 1}, 0}, {-4, {0, 0, 1, 1}, 0}, {1, {0, 0, 1, 1}, 4},  // no upsample at 1
      {3, {0, 0, 1, 1}, 8}, {7, {0, 0, 1, 1}, 8},                         // above 3 is 3
      {3, {0, 0, 1, 0}, 0},                                               // 0 pixels high
  };
  for (const Case& c : cases) {
    EffectsFixture f(64, 32);
    auto s = std::make_shared<Bloom_RenderPass::Setting>();
    s->_iterations = c.iterations;
    const BloomRun r = RenderBloom(f, s, c.rect);
    // The pass is queued even when there is nothing to draw; bad input is turned away later, when
    // it would record its commands.
    EXPECT_TRUE(r.queued);
    EXPECT_EQ(r.blits.size(), c.blits) << c.iterations;
    if (c.blits == 0) EXPECT_TRUE(r.sizes.empty());
  }
}

TEST(BloomPass, OverTheBudgetOrWithoutAMaterialItRecordsNothingLogsOnceAndRetries) {
  EffectsFixture f(64, 32);
  LogCapture log;
  Camera* camera = f.render.AddCamera("cam");
  Common_RenderFeature::AddCamera_Bloom(camera, std::make_shared<Bloom_RenderPass::Setting>());
  auto count = [&](const std::string& text) {
    int n = 0;
    // Each matching line adds one, however often the text occurs in it.
    for (const auto& [level, line] : log.Lines()) n += line.find(text) != std::string::npos;
    return n;
  };

  // One pixel less than the camera's own 64 by 32 image, so the budget of 2047 is too small for
  // even one full-size target.
  f.render.Pipeline().Context().Temporaries().SetPixelBudget(64 * 32 - 1);
  f.render.RunFrame();
  f.render.RunFrame();
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("bloom pass").empty());
  // No targets may be reserved either, so the refusal has to come before the first temporary is
  // requested.
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("bloom pass / Configure").empty());
  // Two frames failed but only one line was written, so the message does not repeat every frame.
  EXPECT_EQ(count("over the pixel budget"), 1);

  f.render.Pipeline().Context().Temporaries().SetPixelBudget(TemporaryTargets::kDefaultPixelBudget);
  // This share keeps the material alive while it is out of the map, so the same object can be put
  // back and compared at the end.
  auto material = f.resources->materials["mat_screenBloom.mat"];
  f.resources->materials.erase("mat_screenBloom.mat");
  f.render.RunFrame();
  f.render.RunFrame();
  EXPECT_TRUE(f.render.Trace().cameras[0].ListsNamed("bloom pass").empty());
  EXPECT_EQ(count("mat_screenBloom.mat is missing"), 1);

  f.resources->materials["mat_screenBloom.mat"] = material;
  f.render.RunFrame();
  // One frame is enough once the material is back: the earlier failures, though logged only once,
  // do not switch the pass off.
  EXPECT_EQ(f.render.Trace().cameras[0].ListsNamed("bloom pass").size(), 1u);
  EXPECT_EQ(Bloom_RenderPass::Mat, material);
}

TEST(BloomSetting, PropertiesAndTheSrgbFormulas) {
  Bloom_RenderPass::Setting s;
  s._threshold = -0.3f;
  // The negative value stays in the field; the getter is what limits it to 0.
  EXPECT_EQ(s.thresholdGamma(), 0);
  s._intensity = -1;
  EXPECT_EQ(s.intensity(), 0);
  struct Case {
    double linear, gamma;
  };
  // Written from the piecewise sRGB definition in double precision.
  auto encode = [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
  auto decode = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
  // The values include both points where the linear piece meets the power curve, 0.0031308 and
  // 0.04045, and 2.0, which shows that values above 1 are converted and not cut off.
  for (double x : {0.0, 0.001, 0.0031308, 0.01, 0.04045, 0.2, 0.5, 0.8, 1.0, 2.0}) {
    EXPECT_NEAR(Bloom_RenderPass::Setting::LinearToGamma(static_cast<float>(x)), encode(x), 2e-6 * (1 + x))
        << x;
    EXPECT_NEAR(Bloom_RenderPass::Setting::GammaToLinear(static_cast<float>(x)), decode(x), 2e-6 * (1 + x))
        << x;
  }
  // The setter takes a linear value and stores its gamma form, so 0.2 is kept as about 0.4845 and
  // the getter converts it back.
  s.thresholdLinear(0.2f);
  EXPECT_NEAR(s._threshold, encode(0.2), 1e-6);
  EXPECT_NEAR(s.thresholdLinear(), 0.2, 1e-6);
  s.cleanAlpha(true);
  EXPECT_TRUE(s._needCleanAlpha);
}
