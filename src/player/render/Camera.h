#pragma once
// A camera: a scene component that renders the scene as seen from its object into its target
// (the screen when it has none), inside its pixel rectangle. Base cameras clear and draw, ordered
// by depth; overlay cameras draw over a base camera's image without clearing colour, in the order
// of that base camera's stack. View space looks down -z of the camera's object (no flip);
// `ProjectionMatrix` gives clip depth -1..1 and `GetDeviceProjectionMatrix` converts it to the
// device's 0..1. Every camera has an id that is never reused in the process: registries that must
// not hand one camera's settings to a later camera key by it (`CameraHandle`). A camera is also
// the engine's camera asset kind (what a camera manager stacks). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/SceneComponent.h"
#include "player/Spatial.h"
#include "player/assets/EngineAsset.h"
#include "player/render/RenderTexture.h"

namespace player {

class Camera;

// A camera by id: resolves to the camera while it lives, to nullptr once it is destroyed.
struct CameraHandle {
  std::uint64_t id = 0;
  CameraHandle() = default;
  explicit CameraHandle(const Camera* camera);
  Camera* Get() const;
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const CameraHandle&) const = default;
};

// The overlays drawn after a base camera, in order. Shared: a camera manager hands it out.
using CameraStack = std::vector<CameraHandle>;

enum class CameraRenderType { Base, Overlay };

struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class Camera : public SceneComponent, public EngineAsset {
 public:
  Camera();
  ~Camera() override;

  std::uint64_t Id() const { return _id; }
  float Depth() const { return _depth; }
  void SetDepth(float depth) { _depth = depth; }
  int CullingMask() const { return _cullingMask; }
  void SetCullingMask(int mask) { _cullingMask = mask; }
  Vector4 ClearColor() const { return _clearColor; }
  void SetClearColor(Vector4 colour) { _clearColor = colour; }
  CameraRenderType RenderType() const { return _renderType; }
  void SetRenderType(CameraRenderType type) { _renderType = type; }
  // The overlays of a base camera (always present, empty at first).
  const std::shared_ptr<CameraStack>& Stack() const { return _stack; }
  // Kept for the script layer; the software pipeline does not multisample.
  bool AllowMSAA() const { return _allowMSAA; }
  void SetAllowMSAA(bool allow) { _allowMSAA = allow; }
  // Viewport in 0..1 of the target; (0, 0, 1, 1) by default.
  Vector4 Rect() const { return _rect; }
  void SetRect(Vector4 rect) { _rect = rect; }
  // The target's pixels the camera draws into (x, y from the bottom-left corner).
  PixelRect GetPixelRect() const;
  // Null: the screen.
  const std::shared_ptr<RenderTexture>& TargetTexture() const { return _target; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> target) { _target = std::move(target); }

  float FieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
  float NearClipPlane() const { return _near; }
  float FarClipPlane() const { return _far; }
  void SetClipPlanes(float nearPlane, float farPlane) {
    _near = nearPlane;
    _far = farPlane;
  }
  bool Orthographic() const { return _orthographic; }
  void SetOrthographic(bool on, float halfHeight = 5) {
    _orthographic = on;
    _orthographicSize = halfHeight;
  }

  // The inverse of the camera object's world matrix.
  Matrix4x4 WorldToCameraMatrix() const;
  // Clip depth -1..1; aspect from the pixel rectangle.
  Matrix4x4 ProjectionMatrix() const;
  bool IsActiveCamera() const { return IsActiveAndEnabled(); }

  // The camera rendering now (set by the pipeline while one renders), or null.
  static Camera* Current() { return s_current; }
  static void SetCurrent(Camera* camera) { s_current = camera; }
  // Enabled cameras in the order they were enabled.
  static const std::vector<Camera*>& AllEnabled();
  static Camera* FromId(std::uint64_t id);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  static inline Camera* s_current = nullptr;
  std::uint64_t _id;
  float _depth = 0;
  int _cullingMask = -1;
  Vector4 _clearColor{0.19f, 0.30f, 0.47f, 1};
  CameraRenderType _renderType = CameraRenderType::Base;
  std::shared_ptr<CameraStack> _stack = std::make_shared<CameraStack>();
  bool _allowMSAA = true;
  Vector4 _rect{0, 0, 1, 1};
  std::shared_ptr<RenderTexture> _target;
  float _fieldOfView = 60;
  float _near = 0.3f;
  float _far = 1000;
  bool _orthographic = false;
  float _orthographicSize = 5;
};

// The projection `projection` (clip depth -1..1) in the device's convention: depth 0..1, y up,
// no flip for texture targets. Never the identity: depth is always remapped.
Matrix4x4 GetDeviceProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture);

}  // namespace player
