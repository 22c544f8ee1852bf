/*
 * Builds a small lit scene with a pool, boxes and a glowing sphere, and renders it with a chosen
 * set of screen effects. The constructor checks the effect names, sets the device size and layer
 * name, attaches the render feature and pipeline to the engine, and then has Build create the
 * camera, the meshes and the effect components. Render advances the engine by one frame and
 * returns the pipeline's screen. The managers sit in the global bridge, so destroying one
 * DemoFrame also clears them for another that is still alive.
 */
#include "demo/render/DemoScene.h"

#include <stdexcept>

#include "bridge/GlobalBridge.h"
#include "demo/render/DemoMaterials.h"
#include "effects/Components/ActiveCommonRender_ScreenEffect.h"
#include "effects/Components/ActiveCommonRender_Simple.h"
#include "effects/Components/CameraCtrl_OverLay.h"
#include "effects/RenderFeature/Common_RenderFeature.h"
#include "effects/Water/ShallowWater.h"
#include "player/DeviceFacts.h"
#include "player/SceneObject.h"
#include "player/render/Layers.h"
#include "player/render/MeshRenderer.h"

namespace demo {

using namespace player;

namespace {

constexpr int kFocusLayer = 8;

// A material chain step: darkens the corners (a vignette) and warms the image a little.
MaterialPtr MakeVignetteMaterial() {
  ShaderPass pass = BlitPass("Vignette", [](const ShaderInputs& in) {
    const RenderTexture* main = in.Texture("_MainTex");
    return PerFragment([main](const Fragment& f) {
      const Vector4 c = main->Point(f.uv.x, f.uv.y);
      const float dx = f.uv.x - 0.5f, dy = f.uv.y - 0.5f;
      // The darkening grows with the squared distance from the centre: k is 1 there, and in a
      // corner 1 - 0.9 * (0.25 + 0.25) = 0.55. Red is then raised by 4% and blue lowered by 6%,
      // while alpha passes through.
      const float k = 1.0f - 0.9f * (dx * dx + dy * dy);
      return Vector4{c.x * k * 1.04f, c.y * k, c.z * k * 0.94f, c.w};
    });
  });
  return std::make_shared<Material>("mat_vignette",
                                    std::make_shared<Shader>("Demo/Vignette", std::vector{pass}));
}

SceneObject* AddRenderer(Engine& engine, const std::string& name, MeshPtr mesh, MaterialPtr material,
                         Vector3 position, Vector3 scale, Quaternion rotation = {}) {
  auto object = engine.CreateObject(name);
  object->SetLocalPosition(position);
  object->SetLocalScale(scale);
  object->SetLocalRotation(rotation);
  object->AddComponent<MeshRenderer>(std::move(mesh), std::move(material));
  // The local shared pointer ends here, so the raw pointer relies on the engine keeping the
  // object.
  return object.get();
}

}  // namespace

// These names must match the strings that Build tests with has(). A name added only here would
// pass the check in the constructor and switch nothing on.
const std::set<std::string>& KnownEffects() {
  static const std::set<std::string> names{"bloom", "grab", "water", "blur", "dof", "focus", "chain"};
  return names;
}

DemoFrame::DemoFrame(const DemoOptions& options)
    : _clock(std::make_shared<ManualClock>()), _engine(_clock), _pipeline(options.threads) {
  // Checked before any global state is touched, because a constructor that throws does not run
  // ~DemoFrame, which clears the bridge.
  for (const auto& name : options.effects)
    if (!KnownEffects().count(name)) throw std::invalid_argument("unknown effect " + name);
  // Starts from the current facts so that only the screen size changes.
  DeviceInfo device = DeviceFacts::Current();
  device.screenWidth = options.width;
  device.screenHeight = options.height;
  DeviceFacts::Set(device);
  LayerMask::SetLayerName(kFocusLayer, "FocusSp");
  _feature = std::make_shared<OrvelHot::Common_RenderFeature>();
  _pipeline.AddFeature(_feature);
  _pipeline.Attach(_engine);
  // Unit length keeps the dot product with a unit normal at 1 or below in the lit kernel.
  const Vector3 light = Normalized({0.45f, 0.8f, 0.35f});
  _pipeline.Context().Globals().SetVector("_LightDirection", {light.x, light.y, light.z, 0});
  Build(options);
}

// The bridge pointers and the feature's static state outlive this object, so they are reset by
// hand.
DemoFrame::~DemoFrame() {
  GlobalBridge::ResManager = nullptr;
  GlobalBridge::CameraManager = nullptr;
  OrvelHot::Common_RenderFeature::Clear();
}

const TexturePtr& DemoFrame::Render() {
  _engine.RunFrame();
  return _pipeline.Screen();
}

void DemoFrame::Build(const DemoOptions& options) {
  Engine& e = _engine;
  const auto has = [&](const char* name) { return options.effects.count(name) != 0; };

  auto cameraObject = e.CreateObject("Main Camera");
  cameraObject->SetLocalPosition({0, 3.4f, 7.8f});
  // The direction is target minus position, so the camera looks down at the point (0, 0.6, 0).
  // When moving the camera, change the position here as well as in the line above.
  cameraObject->SetLocalRotation(Quaternion::LookRotation(Vector3{0, 0.6f, 0} - Vector3{0, 3.4f, 7.8f}));
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->SetFieldOfView(50);
  camera->SetClipPlanes(0.3f, 60);
  camera->SetClearColor({0.38f, 0.52f, 0.70f, 1});
  _main = CameraHandle(camera);
  // Comes before the effects are added, since they find their materials and the camera stack
  // through the bridge.
  _resources = InstallDemoManagers(camera);

  // The ground, with a shallow pool sunk into it on the left.
  AddRenderer(e, "Ground", Mesh::Plane(4), MakeLitMaterial("mat_ground", {0.50f, 0.46f, 0.36f, 1}),
              {6, 0, -12}, {16, 1, 40});
  AddRenderer(e, "Pool Floor", Mesh::Plane(2), MakeLitMaterial("mat_poolFloor", {0.78f, 0.70f, 0.48f, 1}),
              {-16, -0.6f, -12}, {28, 1, 40});
  // Box A, in front of everything, is the one the focus effect keeps sharp.
  SceneObject* focus =
      AddRenderer(e, "Box A", Mesh::Cube(), MakeLitMaterial("mat_boxA", {0.80f, 0.25f, 0.20f, 1}),
                  {1.4f, 0.6f, 0.6f}, {1.2f, 1.2f, 1.2f}, Quaternion::Euler(0, 25, 0));
  AddRenderer(e, "Box B", Mesh::Cube(), MakeLitMaterial("mat_boxB", {0.25f, 0.45f, 0.85f, 1}),
              {3.2f, 0.9f, -1.6f}, {1.0f, 1.8f, 1.0f}, Quaternion::Euler(0, -20, 0));
  AddRenderer(e, "Box C", Mesh::Cube(), MakeLitMaterial("mat_boxC", {0.90f, 0.85f, 0.75f, 1}),
              {-2.6f, 0.2f, 1.2f}, {0.9f, 1.6f, 0.9f}, Quaternion::Euler(0, 40, 0));
  // Its colour goes above 1, up to 4.0 in red, which lets the bloom threshold of 1 separate it
  // from the sky, whose largest channel is 0.70. The pointer is kept as the depth of field's
  // focus.
  SceneObject* sun =
      AddRenderer(e, "Glow Sphere", Mesh::Sphere(24), MakeEmissiveMaterial("mat_glow", {4.0f, 2.6f, 1.1f, 1}),
                  {-0.2f, 1.3f, -0.6f}, {0.9f, 0.9f, 0.9f});
  // Shares the pool floor's x, z and scale and lies 0.55 above it, so the two have to be moved
  // together.
  SceneObject* water =
      AddRenderer(e, "Shallow Water", Mesh::Plane(8), MakeWaterMaterial(), {-16, -0.05f, -12}, {28, 1, 40});
  water->SetLayer(LayerMask::NameToLayer("Water"));
  water->AddComponent<OrvelHot::ShallowWater>();

  SceneObject& c = *cameraObject;
  // The order of these blocks, not the order of the options, decides the order in which the
  // components are added.
  if (has("grab")) {
    auto* grab = c.AddComponent<OrvelHot::ActiveCommonRender_GrabScreen>();
    // After the refraction mask (300), before the water surface in the transparent draw (450).
    grab->grabPassEvent = AfterRenderingOpaques + 10;
    grab->SetEnabled(false);  // registered at once with the default event: register again
    grab->SetEnabled(true);
  }
  if (has("water")) c.AddComponent<OrvelHot::ActiveCommonRender_WaterRefractionMask>();
  if (has("bloom")) {
    auto* bloom = c.AddComponent<OrvelHot::ActiveCommonRender_Bloom>();
    bloom->setting->_iterations = options.bloomIterations;
    // Only what is brighter than white glows: the emissive sphere, not the sky.
    bloom->setting->_threshold = 1.0f;
    bloom->setting->_softKnee = 0.25f;
  }
  if (has("blur")) {
    auto* blur = c.AddComponent<OrvelHot::ActiveCommon_BlurScreen>();
    blur->iteration = 2;
  }
  if (has("dof")) {
    auto* dof = c.AddComponent<OrvelHot::ActiveCommon_DepthOfField>();
    // A weak pointer, so the effect does not keep the sphere alive.
    dof->focusTransform = sun->weak_from_this();
    dof->aperture = 1.5f;
  }
  if (has("focus")) {
    // A child of the main camera with no pose of its own set here. Its field of view and clip
    // planes repeat the main camera's values so that both views line up; change them in both
    // places.
    auto focusCameraObject = e.CreateObject("Focus Camera", cameraObject.get());
    auto* focusCamera = focusCameraObject->AddComponent<Camera>();
    focusCamera->SetFieldOfView(50);
    focusCamera->SetClipPlanes(0.3f, 60);
    focusCamera->SetEnabled(false);
    focusCameraObject->AddComponent<OrvelHot::CameraCtrl_OverLay>();
    auto* effect = c.AddComponent<OrvelHot::ActiveCommon_FocusObject>();
    // Disabled while its fields are filled in, so that enabling it again below starts it with the
    // focus object, camera and blur radius already set.
    effect->SetEnabled(false);
    effect->focusGo = focus->weak_from_this();
    effect->focusCam = CameraHandle(focusCamera);
    effect->blurRadius = 1.5f;
    effect->SetEnabled(true);
  }
  if (has("chain")) {
    auto* chain = c.AddComponent<OrvelHot::ActiveCommonRender_SimpleScreen>();
    // The list holds one step, the vignette.
    chain->mats = {MakeVignetteMaterial()};
  }
}

}  // namespace demo
