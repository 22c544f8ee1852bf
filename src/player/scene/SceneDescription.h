#pragma once
// The description of a scene's objects, as resource bundles carry it (scene and object template
// assets), and the building of scene objects from it.
//
// Text form (JSON, UTF-8):
//   scene:    {"objects": [OBJECT, ...]}
//   template: OBJECT
//   OBJECT:   {"name": "Main", "active": true, "components": ["ScriptHost"], "children": [OBJECT, ...]}
// "name" is required; "active" (default true), "components" (default none) and "children"
// (default none) are optional; other members are ignored. A component is named by its type;
// "ScriptHost" is built in, other types are added with ComponentTypes::Register. The text comes
// from files, so it is checked: objects nest at most kMaxDepth deep and a description holds at
// most kMaxObjects objects; anything else that does not fit is a SceneDescriptionError.
//
// Descriptions are plain values: parsed on any thread, built on the main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "player/ProjectError.h"

namespace player {

class Engine;
class SceneObject;

class SceneDescriptionError : public ErrorOf<std::runtime_error> {
 public:
  explicit SceneDescriptionError(const std::string& message) : ErrorOf(ErrorKind::Content, message) {}
};

struct ObjectDescription {
  std::string name;
  bool active = true;
  std::vector<std::string> components;
  std::vector<ObjectDescription> children;

  static ObjectDescription FromJson(std::string_view text);
  std::string ToJson() const;
  // Adds this description's components and children to `target` (whose name the caller chose)
  // and sets its active flag last, so that components awake once the object is complete.
  void BuildInto(SceneObject& target) const;
};

struct SceneDescription {
  static constexpr std::size_t kMaxDepth = 32;
  static constexpr std::size_t kMaxObjects = 10000;

  std::vector<ObjectDescription> objects;

  static SceneDescription FromJson(std::string_view text);
  std::string ToJson() const;
  // Creates the root objects in `engine`, in order.
  void Build(Engine& engine) const;
};

// Component types that descriptions may name. Main thread only.
class ComponentTypes {
 public:
  using Factory = std::function<void(SceneObject&)>;
  static void Register(const std::string& type, Factory addTo);
  static bool Has(const std::string& type);
  // Adds a component of `type` to `object`; false (and a warning in the engine log) when the type
  // is unknown.
  static bool AddTo(const std::string& type, SceneObject& object);
};

}  // namespace player
