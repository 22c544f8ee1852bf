/*
 * Prepares what a render test draws with and undoes its global effects afterwards. The fixture
 * puts its screen size into the shared device facts, attaches its pipeline to the test engine, and
 * reverses both when it goes, so overlapping fixtures must end in reverse order of creation. The
 * images and probe materials come from free functions that need no fixture.
 */
#include "support/RenderFixture.h"

#include <random>

#include "player/SceneObject.h"

namespace testsupport {

using namespace player;

RenderFixture::RenderFixture(int screenWidth, int screenHeight, unsigned threads)
    : _savedDevice(DeviceFacts::Current()), _pipeline(threads) {
  // Starts from the saved facts, so only the screen size differs while the fixture lives.
  DeviceInfo device = _savedDevice;
  device.screenWidth = screenWidth;
  device.screenHeight = screenHeight;
  DeviceFacts::Set(device);
  _pipeline.Attach(_test.Engine());
}

RenderFixture::~RenderFixture() {
  // Detaching here happens while the engine still exists, since members are destroyed only after
  // this body.
  _pipeline.Detach();
  DeviceFacts::Set(_savedDevice);
}

Camera* RenderFixture::AddCamera(const std::string& name, Vector3 position, Quaternion rotation) {
  auto object = Engine().CreateObject(name);
  object->SetLocalPosition(position);
  object->SetLocalRotation(rotation);
  return object->AddComponent<Camera>();
}

void PainterFeature::Execute(RenderContext& context, const RenderingData& data) {
  CommandBuffer list("paint");
  list.Blit(image, data.renderer->CameraColorTarget());
  context.ExecuteCommandBuffer(list);
}

TexturePtr SeededImage(int width, int height, std::uint32_t seed, float scale) {
  auto image =
      std::make_shared<RenderTexture>("seeded", RenderTextureDescriptor{width, height, 0, FilterMode::Point});
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // A braced list is evaluated left to right, so the draws go to x, y, z and w in a fixed order. A
  // scale of 4 gives values in [0, 4).
  for (auto& p : image->Pixels()) p = Vector4{unit(random), unit(random), unit(random), unit(random)} * scale;
  return image;
}

TexturePtr ConstantImage(int width, int height, Vector4 colour) {
  auto image = std::make_shared<RenderTexture>("constant",
                                               RenderTextureDescriptor{width, height, 0, FilterMode::Point});
  image->Fill(colour);
  return image;
}

ShaderPass ProbePass(const std::string& name, std::function<Vector4(const Fragment&)> pixel) {
  ShaderPass pass;
  pass.name = name;
  pass.state.zWrite = false;
  pass.state.zTest = CompareFunction::Always;
  pass.state.cull = CullMode::Off;
  pass.fragment = [pixel](const ShaderInputs&) { return PerFragment(pixel); };
  return pass;
}

// The digits stay separate for at most nine passes, since pass 9 would add 10 and carry. The red
// value must also start at 0.
MaterialPtr OrderProbeMaterial(const std::string& name, int passes) {
  std::vector<ShaderPass> list;
  for (int k = 0; k < passes; ++k) {
    ShaderPass pass;
    pass.name = "probe " + std::to_string(k);
    pass.state.zTest = CompareFunction::Always;
    pass.state.cull = CullMode::Off;
    // Each pass shifts the previous value one decimal place and appends its own number + 1, so
    // the final value spells the order: passes 0, 1, 0 give 121.
    pass.fragment = [k](const ShaderInputs& in) {
      const RenderTexture* main = in.Texture("_MainTex");
      return PerFragment([main, k](const Fragment& f) {
        const Vector4 c = main->Point(f.uv.x, f.uv.y);
        return Vector4{c.x * 10 + static_cast<float>(k + 1), c.y, c.z, c.w};
      });
    };
    list.push_back(pass);
  }
  return std::make_shared<Material>(name, std::make_shared<Shader>("Probe/" + name, list));
}

}  // namespace testsupport
