/*
 * Keeps a tree of scene objects and turns changes in their effective activity into lifecycle calls
 * on components. Activity is worked out by walking up the parents. SetActive and SetParent compare
 * it before and after their change, and ActivationChanged carries a difference down the tree.
 * Attach gives a new component the same first calls, and DestroyNow ends a whole subtree, children
 * first. The per-component flags are set before the matching callback runs, so code re-entered
 * from a callback sees the new state.
 */
#include "player/SceneObject.h"

#include <algorithm>

#include "player/Engine.h"
#include "player/LifecycleBoundary.h"

namespace player {

SceneObject::SceneObject(Engine& engine, std::string name) : _engine(engine), _name(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->_parent)
    if (!o->_active || o->_destroyed) return false;
  return true;
}

Matrix4x4 SceneObject::LocalToWorldMatrix() const {
  // Scale, rotation and position all pass down: a local position (1, 0, 0) under an unrotated
  // parent at (10, 0, 0) with scale 2 lies at world x = 10 + 2 * 1 = 12.
  const Matrix4x4 local = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
  return _parent ? _parent->LocalToWorldMatrix() * local : local;
}

void SceneObject::SetWorldPosition(Vector3 p) {
  // Undoes the parent's transform: with that parent at x = 10 and scale 2, world x = 14 is stored
  // as local x = 2.
  _localPosition = _parent ? _parent->LocalToWorldMatrix().Inverse().MultiplyPoint(p) : p;
}

void SceneObject::SetActive(bool active) {
  if (_active == active) return;
  // Must be read before the flag changes. Under an inactive parent both readings are false, so
  // only the flag is stored and no callback runs.
  bool wasActive = ActiveInHierarchy();
  _active = active;
  bool nowActive = ActiveInHierarchy();
  if (wasActive != nowActive) ActivationChanged(nowActive);
}

void SceneObject::ActivationChanged(bool nowActive) {
  for (auto& component : _components) {
    SceneComponent& c = *component;
    if (c._destroyed) continue;
    if (nowActive) {
      if (!c._awoken) {
        c._awoken = true;
        CallGuarded("Awake", [&c] { c.Awake(); });
      }
      // Tested after Awake, which may have disabled the component; OnEnable then waits for
      // SetEnabled.
      if (c._enabled && !c._enabledCalled) {
        c._enabledCalled = true;
        CallGuarded("OnEnable", [&c] { c.OnEnable(); });
      }
    } else {
      // Deactivating an object stops the routines of its components.
      c.StopAllRoutines();
      // A component that never got OnEnable gets no OnDisable, though its routines are stopped
      // either way.
      if (c._enabledCalled) {
        c._enabledCalled = false;
        CallGuarded("OnDisable", [&c] { c.OnDisable(); });
      }
    }
  }
  // A child whose own flag is off was inactive before and stays so, hence its whole subtree is
  // skipped.
  for (auto& child : _children)
    if (child->_active) child->ActivationChanged(nowActive);
}

void SceneObject::SetParent(SceneObject* parent) {
  if (parent == _parent) return;
  // Holds a reference while the object is in neither list; without it, removal from the old parent
  // could free the object in mid-call.
  std::shared_ptr<SceneObject> self = shared_from_this();
  bool wasActive = ActiveInHierarchy();
  if (_parent) {
    std::erase(_parent->_children, self);
  } else {
    _engine.Unregister(this);
  }
  // The local transform is kept, so the world position generally changes with the parent.
  _parent = parent;
  if (parent) {
    parent->_children.push_back(self);
  } else {
    _engine.Register(self);
  }
  bool nowActive = ActiveInHierarchy();
  if (wasActive != nowActive) ActivationChanged(nowActive);
}

SceneObject* SceneObject::FindChild(const std::string& name) const {
  for (const auto& child : _children)
    if (child->_name == name && !child->_destroyed) return child.get();
  return nullptr;
}

void SceneObject::Walk(const std::function<void(SceneObject&)>& visit) {
  visit(*this);
  auto children = _children;  // the visit may reparent
  for (auto& child : children) child->Walk(visit);
}

void SceneObject::Attach(std::unique_ptr<SceneComponent> component) {
  SceneComponent* c = component.get();
  c->_object = this;
  _components.push_back(std::move(component));
  _engine.NoteNewComponent(c);
  if (ActiveInHierarchy()) {
    c->_awoken = true;
    CallGuarded("Awake", [c] { c->Awake(); });
    if (c->_enabled && !c->_destroyed) {
      c->_enabledCalled = true;
      CallGuarded("OnEnable", [c] { c->OnEnable(); });
    }
  }
}

void SceneObject::DestroyNow() {
  // Copied because callbacks below may change the child list.
  auto children = _children;
  for (auto& child : children) child->DestroyNow();
  for (auto& component : _components) {
    SceneComponent& c = *component;
    c.StopAllRoutines();
    if (c._enabledCalled) {
      c._enabledCalled = false;
      CallGuarded("OnDisable", [&c] { c.OnDisable(); });
    }
    if (c._awoken && !c._destroyed) {
      c._destroyed = true;
      CallGuarded("OnDestroy", [&c] { c.OnDestroy(); });
    }
    // Also marks components that were never awoken, which get no OnDestroy.
    c._destroyed = true;
    _engine.ForgetComponent(&c);
  }
  // Set last, so the object's own activity does not change on this account while its components
  // get their final callbacks.
  _destroyed = true;
}

}  // namespace player
