// Shallow water and planar descriptors: the visible set in insertion order, the subscription,
// the matrices a camera gives (VP * InvVP = I, VP * x against hand-computed device clip
// coordinates, the last camera wins), and the descriptors' tolerant comparisons and hash.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "effects/Water/PlanarDescriptor.h"
#include "effects/Water/ShallowWater.h"
#include "player/SceneObject.h"
#include "player/render/MeshRenderer.h"
#include "support/RenderFixture.h"

using namespace player;
using namespace OrvelHot;

TEST(ShallowWater, VisiblesKeepInsertionOrderAndToggledComponentsLeaveNoTrace) {
  testsupport::RenderFixture f(8, 8);
  const std::size_t subscribers = RenderPipeline::BeginCameraRenderingCount();
  std::vector<ShallowWater*> made;
  for (const char* name : {"c", "a", "b"})
    made.push_back(f.Engine().CreateObject(name)->AddComponent<ShallowWater>());
  EXPECT_EQ(ShallowWater::visibles(), made);
  EXPECT_EQ(RenderPipeline::BeginCameraRenderingCount(), subscribers + 3);
  for (int i = 0; i < 2; ++i) {
    made[1]->SetEnabled(false);
    made[1]->SetEnabled(true);
  }
  EXPECT_EQ(ShallowWater::visibles(), (std::vector<ShallowWater*>{made[0], made[2], made[1]}));
  for (int i = 0; i < 2; ++i) {
    made[0]->SetEnabled(true);
    made[0]->SetEnabled(false);
  }
  EXPECT_EQ(ShallowWater::visibles(), (std::vector<ShallowWater*>{made[2], made[1]}));
  EXPECT_FALSE(made[0]->Subscribed());
  EXPECT_EQ(RenderPipeline::BeginCameraRenderingCount(), subscribers + 2);
}

TEST(ShallowWater, EachCameraThatBeginsSetsDeviceViewProjectionAndItsInverse) {
  testsupport::RenderFixture f(100, 100);
  auto material = testsupport::OrderProbeMaterial("water", 1);
  auto water = f.Engine().CreateObject("water");
  water->AddComponent<MeshRenderer>(Mesh::Plane(), material);
  water->AddComponent<ShallowWater>();
  Camera* camera = f.AddCamera("cam");
  camera->SetFieldOfView(90);
  camera->SetClipPlanes(1, 3);
  f.RunFrame();
  const Matrix4x4 vp = material->GetMatrix("MatrixVP");
  const Matrix4x4 inv = material->GetMatrix("MatrixInvVP");
  const Matrix4x4 product = vp * inv;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-5);
  // 90 degrees, aspect 1, near 1, far 3: a point 2 in front lands at clip (0, 0, 1.5, 2) (depth
  // 0.75 after the divide); one at the near plane's corner at (1, 1, 0, 1).
  struct Case {
    Vector4 world, clip;
  };
  for (const Case& c : {Case{{0, 0, -2, 1}, {0, 0, 1.5f, 2}}, Case{{1, 1, -1, 1}, {1, 1, 0, 1}},
                        Case{{-3, 0, -3, 1}, {-3, 0, 3, 3}}}) {
    const Vector4 got = vp * c.world;
    EXPECT_NEAR(got.x, c.clip.x, 1e-5);
    EXPECT_NEAR(got.y, c.clip.y, 1e-5);
    EXPECT_NEAR(got.z, c.clip.z, 1e-5);
    EXPECT_NEAR(got.w, c.clip.w, 1e-5);
  }
  // A second camera moved 4 along x begins last: the shared material has its matrices.
  Camera* second = f.AddCamera("second", {4, 0, 0});
  second->SetDepth(10);
  second->SetFieldOfView(90);
  second->SetClipPlanes(1, 3);
  f.RunFrame();
  const Vector4 got = material->GetMatrix("MatrixVP") * Vector4{4, 0, -2, 1};
  EXPECT_NEAR(got.x, 0, 1e-5);
  EXPECT_NEAR(got.w, 2, 1e-5);
}

TEST(PlanarDescriptor, ComparesNormalsAndAbsoluteDistancesWithinTheTolerances) {
  const PlanarDescriptor ground{{0, 0, 0}, {0, 1, 0}};
  struct PointCase {
    Vector3 point;
    bool inPlane;
  };
  for (const PointCase& c : {PointCase{{3, 0.005f, -2}, true}, PointCase{{0, -0.02f, 0}, false},
                             PointCase{{0, -0.009f, 0}, true}, PointCase{{0, 5, 0}, false}})
    EXPECT_EQ(PlanarDescriptor::IsPositionInPlanar(c.point, ground), c.inPlane) << c.point.y;
  EXPECT_TRUE(PlanarDescriptor::IsNormalEqual({0, 1, 0}, {0, 0.9995f, 0.0316f}));
  EXPECT_FALSE(PlanarDescriptor::IsNormalEqual({0, 1, 0}, {0, 0.998f, 0.0632f}));
  // With absolute distances the comparison is the same both ways round.
  const PlanarDescriptor above{{0, 5, 0}, {0, 1, 0}};
  EXPECT_FALSE(ground == above);
  EXPECT_FALSE(above == ground);
  EXPECT_TRUE(ground != above);
  const PlanarDescriptor near{{1, 0.004f, 0}, {0, 0.9995f, 0.0316f}};
  EXPECT_TRUE(ground == near);
  EXPECT_TRUE(near.Equals(std::any(ground)));
  EXPECT_FALSE(ground.Equals(std::any(3)));
  EXPECT_FALSE(ground.Equals(std::any()));
  EXPECT_EQ(ground.ToString(), "PlanarDescriptor");
}

TEST(PlanarDescriptor, HashesInWrappingArithmeticWithZerosAndNotANumberNormalised) {
  // By hand: h(1) = 0x3F800000, h(-1) = 0xBF800000 (>> 2 arithmetic: 0xEFE00000).
  // position (1, 0, -1): H = 0x3F800000 ^ 0 ^ 0xEFE00000 = 0xD0600000.
  // normal (0, 1, 0): H = 0x3F800000 << 2 = 0xFE000000.
  // (391 + 0xD0600000) * 23 + 0xFE000000 mod 2^32 = 0xB6A02321.
  const PlanarDescriptor p{{1, 0, -1}, {0, 1, 0}};
  EXPECT_EQ(static_cast<std::uint32_t>(p.GetHashCode()), 0xB6A02321u);
  const PlanarDescriptor negativeZero{{-0.0f, 0, -1}, {0, 1, -0.0f}};
  const PlanarDescriptor positiveZero{{0.0f, 0, -1}, {0, 1, 0.0f}};
  EXPECT_EQ(negativeZero.GetHashCode(), positiveZero.GetHashCode());
  const float quiet = std::numeric_limits<float>::quiet_NaN();
  const float other = std::bit_cast<float>(0xFFC00123u);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ((PlanarDescriptor{{quiet, 0, 0}, {0, 1, 0}}.GetHashCode()),
            (PlanarDescriptor{{other, 0, 0}, {0, 1, 0}}.GetHashCode()));
  EXPECT_EQ((PlanarDescriptor{{quiet, 0, 0}, {0, 1, 0}}.GetHashCode()),
            (PlanarDescriptor{{inf, 0, 0}, {0, 1, 0}}.GetHashCode()));
}
