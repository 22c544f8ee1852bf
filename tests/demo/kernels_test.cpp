// The demo materials' kernels, pixel by pixel, on small seeded images against double-precision
// references written from each kernel's formula (DemoMaterials.h, BloomMaterial.cpp). Stated
// tolerances: 2e-6 relative to the values' size for the blurs and the bloom (float sums of up to
// 36 taps), 1e-5 for depth of field (an eye depth from device depth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demo/KernelReference.h"
#include "demo/render/DemoMaterials.h"
#include "support/RenderFixture.h"

using namespace player;
using kernelref::D4;

namespace {

// Runs one material pass at a time through the fixture's pipeline and compares the result with a
// reference function of u and v. Tests set the material's properties first, then hand the texture
// from Blit to ExpectPixels.
class KernelTest : public ::testing::Test {
 protected:
  testsupport::RenderFixture fixture{8, 8};
  // Refers into fixture, so it must be declared after it: members are built in order of
  // declaration.
  RenderContext& context = fixture.Pipeline().Context();

  // Draws source into a new w by h texture and executes the list at once, so the returned pixels
  // are ready to read. A size other than the source's exercises down- and upsampling.
  TexturePtr Blit(const TexturePtr& source, int w, int h, const MaterialPtr& material, int pass) {
    auto dest = std::make_shared<RenderTexture>("dest", RenderTextureDescriptor{w, h, 0, FilterMode::Point});
    CommandBuffer list("kernel");
    list.Blit(source, dest, material, pass);
    context.ExecuteCommandBuffer(list);
    return dest;
  }

  // Compares every pixel of `got` with reference(u, v).
  template <class F>
  void ExpectPixels(const RenderTexture& got, F reference, double tolerance, const std::string& what) {
    // Counts mismatching channels so that just the first five are reported; a broken kernel would
    // otherwise print a line for nearly each pixel.
    int bad = 0;
    for (int y = 0; y < got.Height(); ++y)
      for (int x = 0; x < got.Width(); ++x) {
        // The reference is evaluated at the pixel's centre: x = 0 in a width of 10 gives u = 0.05.
        const D4 want = reference((x + 0.5) / got.Width(), (y + 0.5) / got.Height());
        const Vector4 g = got.At(x, y);
        const double have[4] = {g.x, g.y, g.z, g.w};
        // The allowance is tolerance * (1 + |want|): absolute near zero and growing with the
        // value. At 2e-6, a wanted 2 may be off by 6e-6; a tolerance of 0 demands equality.
        for (int k = 0; k < 4; ++k)
          if (std::fabs(have[k] - want[k]) > tolerance * (1 + std::fabs(want[k])) && bad++ < 5)
            ADD_FAILURE() << what << " pixel " << x << "," << y << " channel " << k << ": " << have[k]
                          << " vs " << want[k];
      }
  }
};

// Scales a colour by how far its brightest channel passes the threshold, with a quadratic knee
// below it. Curve holds the knee's start, its width and its factor. With threshold 0.6 and curve
// (0.3, 0.6, 0.25 / 0.3), brightness 0.6 gives 0.075 / 0.6 = 0.125; at 0.9 the knee and the
// straight line meet at 0.3. The 1e-5 avoids dividing by zero on black, and alpha becomes 1.
D4 SoftKnee(D4 c, double threshold, const Vector4& curve) {
  const double br = std::max({c[0], c[1], c[2]});
  double rq = std::clamp(br - curve.x, 0.0, static_cast<double>(curve.y));
  rq = curve.z * rq * rq;
  const double m = std::max(rq, br - threshold) / std::max(br, 1e-5);
  return {c[0] * m, c[1] * m, c[2] * m, 1};
}

}  // namespace

TEST_F(KernelTest, BlurPassesWeighFiveBilinearTapsAlongTheirAxis) {
  const MaterialPtr blur = demo::MakeScreenBlurMaterial();
  const TexturePtr image = testsupport::SeededImage(11, 7, 21);
  struct Case {
    float radius, offset;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{1.5f, 0}, Case{2.7f, 0}, Case{0, 0.05f}, Case{-3, 0}}) {
    blur->SetFloat("_BlurRadius", c.radius);
    blur->SetFloat("_Offset", c.offset);
    // The tap distance in texels joins both properties and stops at 0: offset 0.05 alone gives
    // 0.5, and radius -3 gives 0, which puts the five taps on one spot.
    const double d = std::max(0.0, c.radius + 10.0 * c.offset);
    for (int pass : {0, 1}) {
      const TexturePtr out = Blit(image, 11, 7, blur, pass);
      ExpectPixels(
          *out,
          [&](double u, double v) {
            const double weights[5] = {1, 4, 6, 4, 1};
            D4 sum{};
            for (int k = -2; k <= 2; ++k) {
              // Dividing by 11 or 7 turns texels into u or v. The unequal sides would show a pass
              // that used the wrong axis or size.
              const double du = pass == 0 ? k * d / 11 : 0, dv = pass == 1 ? k * d / 7 : 0;
              sum = kernelref::Add(sum, kernelref::Bilinear(*image, u + du, v + dv), weights[k + 2] / 16);
            }
            return sum;
          },
          2e-6, "blur pass " + std::to_string(pass) + " radius " + std::to_string(c.radius));
    }
  }
}

TEST_F(KernelTest, BlurKeepsAConstantImageAndSpreadsAnImpulseSymmetrically) {
  const MaterialPtr blur = demo::MakeScreenBlurMaterial();
  blur->SetFloat("_BlurRadius", 1.3f);
  const TexturePtr constant = testsupport::ConstantImage(9, 9, {0.3f, 0.6f, 0.9f, 1});
  // Pass 0 blurs along x and pass 1 along y. The weights sum to 1 and clamping repeats the edge,
  // so a constant must survive even at the border.
  const TexturePtr once = Blit(Blit(constant, 9, 9, blur, 0), 9, 9, blur, 1);
  for (const Vector4& p : once->Pixels()) {
    EXPECT_NEAR(p.x, 0.3f, 1e-6);
    EXPECT_NEAR(p.z, 0.9f, 1e-6);
  }
  const TexturePtr impulse = testsupport::ConstantImage(9, 9, {});
  // The farthest tap is 2 * 1.3 = 2.6 texels away, so the spot spreads at most 3 pixels, to 1
  // through 7 of the 9.
  impulse->At(4, 4) = {1, 1, 1, 1};
  const TexturePtr spread = Blit(Blit(impulse, 9, 9, blur, 0), 9, 9, blur, 1);
  double total = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const float v = spread->At(x, y).x;
      total += v;
      EXPECT_NEAR(v, spread->At(8 - x, y).x, 1e-7);
      EXPECT_NEAR(v, spread->At(x, 8 - y).x, 1e-7);
      EXPECT_NEAR(v, spread->At(y, x).x, 1e-7);
    }
  // The centre keeps (6 / 16) squared, about 0.14, because the neighbouring taps, 1.3 texels off,
  // no longer touch the spot.
  EXPECT_LT(spread->At(4, 4).x, 0.5f);
  EXPECT_GT(spread->At(5, 4).x, 0.0f);
  EXPECT_NEAR(total, 1.0, 1e-5);  // nothing reaches the border: the weights keep the sum
}

TEST_F(KernelTest, BloomPassesFollowTheirFormulas) {
  const MaterialPtr bloom = demo::MakeBloomMaterial();
  const TexturePtr source = testsupport::SeededImage(12, 10, 7, 2.0f);  // values up to 2
  const TexturePtr small = testsupport::SeededImage(6, 5, 8, 2.0f);
  const TexturePtr base = testsupport::SeededImage(12, 10, 9);
  // Knee that starts at 0.3, half the threshold set below, and ends at 0.3 + 0.6 = 0.9. SoftKnee
  // reads the same vector as the kernel.
  const Vector4 curve{0.3f, 0.6f, 0.25f / 0.3f, 0};
  bloom->SetFloat("_Threshold", 0.6f);
  bloom->SetVector("_Curve", curve);
  bloom->SetFloat("_SampleScale", 1.3f);
  bloom->SetFloat("_Intensity", 0.7f);
  bloom->SetTexture("_BaseTex", base);
  using kernelref::Bilinear;
  using kernelref::Point;
  const double tsx = 1.0 / 12, tsy = 1.0 / 10;

  // The offset counts in source texels. At -0.5 the sample falls on a texel corner, so the
  // bilinear read averages four texels instead of returning one.
  for (float offs : {0.0f, -0.5f}) {
    bloom->SetFloat("_PrefilterOffs", offs);
    ExpectPixels(
        *Blit(source, 12, 10, bloom, 0),
        [&](double u, double v) {
          return SoftKnee(Bilinear(*source, u + tsx * offs, v + tsy * offs), 0.6, curve);
        },
        2e-6, "prefilter");
    ExpectPixels(
        *Blit(source, 12, 10, bloom, 1),
        [&](double u, double v) {
          const double su = u + tsx * offs, sv = v + tsy * offs;
          const D4 taps[5] = {Bilinear(*source, su, sv), Bilinear(*source, su - tsx, sv),
                              Bilinear(*source, su + tsx, sv), Bilinear(*source, su, sv - tsy),
                              Bilinear(*source, su, sv + tsy)};
          D4 median{};
          // The median is taken for each colour channel on its own: taps 0, 0, 2, 0, 0 give 0,
          // which removes a single bright pixel. Alpha can stay 0 because SoftKnee sets it to 1.
          for (int k = 0; k < 3; ++k) {
            double x[5];
            for (int i = 0; i < 5; ++i) x[i] = taps[i][k];
            std::sort(x, x + 5);
            median[k] = x[2];
          }
          return SoftKnee(median, 0.6, curve);
        },
        2e-6, "prefilter anti-flicker");
  }
  // Halving 12x10 to 6x5 puts each target centre on a source texel corner. The four taps one texel
  // away diagonally are corners too, so together they cover a 4x4 block.
  for (int pass : {2, 3, 4}) {
    ExpectPixels(
        *Blit(source, 6, 5, bloom, pass),
        [&](double u, double v) {
          D4 sum{};
          double weights = 0;
          for (int dy : {-1, 1})
            for (int dx : {-1, 1}) {
              const D4 c = Bilinear(*source, u + dx * tsx, v + dy * tsy);
              // Pass 3 weighs a tap less the brighter it is: brightness 2 counts 1/3, black counts
              // 1. Dividing by the summed weights keeps a constant image constant.
              const double w = pass == 3 ? 1 / (1 + std::max({c[0], c[1], c[2]})) : 1;
              sum = kernelref::Add(sum, c, w);
              weights += w;
            }
          for (double& x : sum) x /= weights;
          return sum;
        },
        2e-6, "downsample " + std::to_string(pass));
  }
  const double ssx = 1.0 / 6, ssy = 1.0 / 5, s = 1.3;
  // Four diagonal taps at half the sample scale, here 0.65 texels of the small image along each
  // axis, with equal weights.
  auto box = [&](double u, double v) {
    D4 sum{};
    for (int dy : {-1, 1})
      for (int dx : {-1, 1})
        sum = kernelref::Add(sum, Bilinear(*small, u + dx * ssx * s / 2, v + dy * ssy * s / 2), 0.25);
    return sum;
  };
  // Nine taps a full sample scale apart. The products of the weights give 1/4 at the centre, 1/8
  // at the sides and 1/16 at the corners, which sum to 1.
  auto tent = [&](double u, double v) {
    const double w[3] = {0.25, 0.5, 0.25};
    D4 sum{};
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        sum = kernelref::Add(sum, Bilinear(*small, u + i * ssx * s, v + j * ssy * s), w[i + 1] * w[j + 1]);
    return sum;
  };
  ExpectPixels(
      *Blit(small, 12, 10, bloom, 5),
      [&](double u, double v) { return kernelref::Add(Point(*base, u, v), box(u, v)); }, 2e-6, "upsample");
  ExpectPixels(
      *Blit(small, 12, 10, bloom, 6),
      [&](double u, double v) { return kernelref::Add(Point(*base, u, v), tent(u, v)); }, 2e-6,
      "upsample hq");
  // These passes scale the glow by the intensity 0.7 and keep the base image's alpha, whereas
  // passes 5 and 6 add the glow unscaled, alpha included.
  for (int pass : {7, 8}) {
    ExpectPixels(
        *Blit(small, 12, 10, bloom, pass),
        [&](double u, double v) {
          const D4 b = Point(*base, u, v);
          const D4 g = pass == 7 ? box(u, v) : tent(u, v);
          return D4{b[0] + 0.7 * g[0], b[1] + 0.7 * g[1], b[2] + 0.7 * g[2], b[3]};
        },
        2e-6, "combine " + std::to_string(pass));
  }
  // A plain copy involves no arithmetic on the colour, so the tolerance is 0.
  ExpectPixels(
      *Blit(source, 12, 10, bloom, 9),
      [&](double u, double v) {
        D4 c = Point(*source, u, v);
        c[3] = 1;
        return c;
      },
      0, "clean-alpha copy");
}

TEST_F(KernelTest, DepthOfFieldKeepsTheFocalDistanceSharpAndMixesTowardTheBlurAway) {
  const MaterialPtr dof = demo::MakeDepthFieldMaterial();
  const TexturePtr sharp = testsupport::SeededImage(5, 4, 31);
  const TexturePtr blurred = testsupport::SeededImage(5, 4, 32);
  auto depth =
      std::make_shared<RenderTexture>("depth", RenderTextureDescriptor{10, 8, 24, FilterMode::Point});
  const double n = 0.5, f = 40, focal = 6, aperture = 2;
  // Device depth for an eye depth z: the inverse of the kernel's formula, from the projection.
  auto deviceDepth = [&](double z) {
    // The inner quotient runs from -1 at the near plane to 1 at the far plane, so the result runs
    // from 0 at z = 0.5 to 1 at z = 40.
    return 0.5 * (((f + n) / (n - f) * -z + 2 * f * n / (n - f)) / z) + 0.5;
  };
  // Eye depths run from 2 to 17.25, on both sides of the focal distance 6 and inside the planes.
  // The depth texture matches the output's 10x8, so each pixel has a depth of its own.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      depth->DepthRow(y)[x] = static_cast<float>(deviceDepth(2.0 + x * 1.5 + y * 0.25));
  // The kernel takes these inputs from the context's globals, not from the material, so they must
  // be set before the Blit.
  auto& globals = context.Globals();
  globals.SetTexture("_CameraDepthTexture", depth);
  globals.SetTexture("_BlurTex", blurred);
  globals.SetVector("_ProjectionParams",
                    {1, static_cast<float>(n), static_cast<float>(f), static_cast<float>(1 / f)});
  globals.SetFloat("_DepthFar", static_cast<float>(focal));
  globals.SetFloat("_DepthAperture", static_cast<float>(aperture));
  const TexturePtr out = Blit(sharp, 10, 8, dof, 0);
  ExpectPixels(
      *out,
      [&](double u, double v) {
        const int x = static_cast<int>(u * 10), y = static_cast<int>(v * 8);
        const double z = 2.0 + x * 1.5 + y * 0.25;
        // The blur share grows by 0.2 for each unit away from the focus: depth 8.5 gives 0.5, and
        // from depth 11 on it stays at 1.
        const double coc = std::clamp(std::fabs(z - focal) * aperture * 0.1, 0.0, 1.0);
        const D4 a = kernelref::Bilinear(*sharp, u, v), b = kernelref::Bilinear(*blurred, u, v);
        return D4{a[0] + (b[0] - a[0]) * coc, a[1] + (b[1] - a[1]) * coc, a[2] + (b[2] - a[2]) * coc,
                  a[3] + (b[3] - a[3]) * coc};
      },
      1e-5, "depth of field");
  // Pixel (x, y) = (2, 4) lies at eye depth 2 + 3 + 1 = 6, the focal distance: the sharp image.
  const D4 want = kernelref::Bilinear(*sharp, 2.5 / 10, 4.5 / 8);
  EXPECT_NEAR(out->At(2, 4).x, want[0], 1e-5);
  EXPECT_NEAR(out->At(2, 4).y, want[1], 1e-5);
}

TEST_F(KernelTest, CleanAlphaWritesOnlyAlpha) {
  const MaterialPtr clean = demo::MakeCleanAlphaMaterial();
  const TexturePtr image = testsupport::SeededImage(4, 3, 2);
  // The target starts as a copy of the image, so colour the pass leaves unwritten has a known
  // value to compare with. The fixture's Blit would start from a new texture instead.
  auto dest = std::make_shared<RenderTexture>(*image);
  CommandBuffer list("clean");
  list.Blit(image, dest, clean, 0);
  context.ExecuteCommandBuffer(list);
  for (std::size_t i = 0; i < dest->Pixels().size(); ++i) {
    const Vector4 before = image->Pixels()[i], after = dest->Pixels()[i];
    // Setting alpha to 1 on both sides limits this comparison to the colour; the next line checks
    // alpha by itself.
    EXPECT_EQ((Vector4{after.x, after.y, after.z, 1}), (Vector4{before.x, before.y, before.z, 1}));
    EXPECT_EQ(after.w, 1);
  }
}
