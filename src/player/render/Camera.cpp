/*
 * Keeps two process-wide registers of cameras, one by id from construction until destruction and
 * one in enabling order, and turns a camera's settings into its pixel rectangle and matrices. A
 * handle stores just the id and looks it up at each Get(), so it can outlive its camera. The
 * projection takes its aspect from the pixel rectangle; the device conversion is a separate step
 * applied to the finished projection.
 */
#include "player/render/Camera.h"

#include <algorithm>
#include <map>

#include "player/DeviceFacts.h"
#include "player/SceneObject.h"

namespace player {

namespace {
// Starts at 1 because id 0 marks an empty handle.
std::uint64_t g_nextId = 1;
std::map<std::uint64_t, Camera*>& Live() {
  static std::map<std::uint64_t, Camera*> live;
  return live;
}
std::vector<Camera*>& EnabledList() {
  static std::vector<Camera*> list;
  return list;
}
}  // namespace

CameraHandle::CameraHandle(const Camera* camera) : id(camera ? camera->Id() : 0) {}

Camera* CameraHandle::Get() const {
  return id == 0 ? nullptr : Camera::FromId(id);
}

Camera::Camera() : EngineAsset("Camera", AssetType::Camera), _id(g_nextId++) {
  Live()[_id] = this;
}

// Erasing an absent entry does nothing, so this also works after OnDestroy and OnDisable have run.
Camera::~Camera() {
  Live().erase(_id);
  std::erase(EnabledList(), this);
  if (s_current == this) s_current = nullptr;
}

void Camera::OnEnable() {
  EnabledList().push_back(this);
}

void Camera::OnDisable() {
  std::erase(EnabledList(), this);
}

void Camera::OnDestroy() {
  // A destroyed camera resolves to nothing from now on, even before its memory goes.
  Live().erase(_id);
}

const std::vector<Camera*>& Camera::AllEnabled() {
  return EnabledList();
}

Camera* Camera::FromId(std::uint64_t id) {
  auto it = Live().find(id);
  return it == Live().end() ? nullptr : it->second;
}

PixelRect Camera::GetPixelRect() const {
  float w, h;
  if (_target) {
    w = static_cast<float>(_target->Width());
    h = static_cast<float>(_target->Height());
  } else {
    w = static_cast<float>(DeviceFacts::Current().screenWidth);
    h = static_cast<float>(DeviceFacts::Current().screenHeight);
  }
  // Edges are clamped, not the size, so a rectangle partly outside keeps its inner part: x -0.25
  // with width 0.5 gives edges 0 and 0.25, a quarter of the target's width.
  const float x0 = std::clamp(_rect.x, 0.0f, 1.0f), y0 = std::clamp(_rect.y, 0.0f, 1.0f);
  const float x1 = std::clamp(_rect.x + _rect.z, 0.0f, 1.0f), y1 = std::clamp(_rect.y + _rect.w, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
  return Object().WorldToLocalMatrix();
}

Matrix4x4 Camera::ProjectionMatrix() const {
  const PixelRect r = GetPixelRect();
  // An empty rectangle gets aspect 1, which avoids dividing by a zero height.
  const float aspect = r.height > 0 ? r.width / r.height : 1.0f;
  if (_orthographic) return Matrix4x4::Orthographic(_orthographicSize, aspect, _near, _far);
  return Matrix4x4::Perspective(_fieldOfView, aspect, _near, _far);
}

Matrix4x4 GetDeviceProjectionMatrix(const Matrix4x4& projection, bool /*renderIntoTexture*/) {
  // z_device = 0.5 * z_clip + 0.5 * w: clip depth -1..1 becomes 0..1; x and y stay (y up, and
  // texture targets are stored bottom row first like the screen, so nothing flips).
  Matrix4x4 remap = Matrix4x4::Identity();
  remap.m[2][2] = 0.5f;
  remap.m[2][3] = 0.5f;
  // The remap stands on the left so that it acts on clip space: with w = 1, depth -1 becomes 0 and
  // depth 1 stays 1.
  return remap * projection;
}

}  // namespace player
