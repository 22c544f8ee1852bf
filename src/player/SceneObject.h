#pragma once
// A scene object: a named node of the scene with an active flag, a parent and children, a local
// position, rotation and scale (its world matrix composed through its parents), a layer and its
// components. Objects are made and owned by the Engine (root
// objects) or by their parent. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "player/SceneComponent.h"
#include "player/Spatial.h"

namespace player {

class Engine;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  bool ActiveSelf() const { return _active; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  int Layer() const { return _layer; }
  void SetLayer(int layer) { _layer = layer; }
  Vector3 LocalPosition() const { return _localPosition; }
  void SetLocalPosition(Vector3 p) { _localPosition = p; }
  Vector3 LocalScale() const { return _localScale; }
  void SetLocalScale(Vector3 s) { _localScale = s; }
  Quaternion LocalRotation() const { return _localRotation; }
  void SetLocalRotation(Quaternion r) { _localRotation = r; }
  // Parent's local-to-world matrix * translation * rotation * scale.
  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
  Vector3 WorldPosition() const { return LocalToWorldMatrix().Position(); }
  // Moves the object so that its world position is `p` (the local position through the parents).
  void SetWorldPosition(Vector3 p);

  SceneObject* Parent() const { return _parent; }
  // Moves this object under `parent` (nullptr: a root object of the scene).
  void SetParent(SceneObject* parent);
  const std::vector<std::shared_ptr<SceneObject>>& Children() const { return _children; }
  SceneObject* FindChild(const std::string& name) const;
  bool IsDestroyed() const { return _destroyed; }
  Engine& GetEngine() const { return _engine; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<SceneComponent, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : _children)
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<SceneComponent>>& Components() const { return _components; }

  // Visits this object and all below it, depth first.
  void Walk(const std::function<void(SceneObject&)>& visit);

 private:
  friend class Engine;
  void Attach(std::unique_ptr<SceneComponent> component);
  void ActivationChanged(bool nowActive);
  void DestroyNow();

  Engine& _engine;
  std::string _name;
  bool _active = true;
  bool _destroyed = false;
  int _layer = 0;
  Vector3 _localPosition{};
  Vector3 _localScale{1, 1, 1};
  Quaternion _localRotation{};
  SceneObject* _parent = nullptr;
  std::vector<std::shared_ptr<SceneObject>> _children;
  std::vector<std::unique_ptr<SceneComponent>> _components;
};

}  // namespace player
