#pragma once
// The description of a scene's objects, as resource bundles carry it (scene and object template
// assets), and the building of scene objects from it.
//
// Text form (JSON, UTF-8):
//   scene:     {"objects": [OBJECT, ...]}
//   template:  OBJECT
//   OBJECT:    {"name": "Main", "active": true, "components": [COMPONENT, ...], "children": [OBJECT, ...]}
//   COMPONENT: "ScriptHost"                       a type name alone, or
//              {"type": "MessageBox",
//               "fields": {"outSideClosed": true, "timeLeft": 3, "titleLabel": {"ref": "Body/Text"}},
//               "on": {"click": [{"target": "", "component": "MessageBox", "method": "Close"}]}}
// "name" is required; "active" (default true), "components" and "children" (default none) are
// optional; other members of an object are ignored. A component is named by its type
// (ComponentTypes); "fields" sets its fields: numbers, texts, bools, lists of 1 to 4 numbers
// (vectors), or {"ref": PATH} for an object or a component (the field's type says which) of the
// same template ("enabled", a bool, is a field of every type); "on" binds each of
// its events to methods, by name, of components on objects of the same template. A PATH is child
// names from the template's root (for a scene: from the root object the reference sits under)
// joined by "/"; "" is the root itself.
//
// The text comes from files, so it is checked. Reading refuses (SceneDescriptionError) what does
// not fit the form, objects nested deeper than kMaxDepth or more than kMaxObjects of them, and a
// reference or binding target naming no object of its template. Building refuses what only the
// component types can tell: an unknown field, event or method, a value of the wrong kind, a
// reference to an object without a component of the field's type. An unknown component type is
// skipped with a warning (its fields and bindings with it), so that older descriptions stay valid.
//
// Descriptions are plain values: parsed on any thread, built on the main thread.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/scene/ComponentTypes.h"
#include "player/scene/SceneDescriptionError.h"

namespace player {

class Engine;
class SceneObject;

// One event of a component bound to a method of a component of the same template.
struct EventBinding {
  std::string event;      // "click", "finished", ...
  std::string target;     // path of the object that holds the component
  std::string component;  // its type name
  std::string method;
  bool operator==(const EventBinding&) const = default;
};

struct ComponentDescription {
  ComponentDescription() = default;
  // A type alone, as older descriptions name their components.
  ComponentDescription(std::string typeName) : type(std::move(typeName)) {}  // NOLINT: implicit
  ComponentDescription(const char* typeName) : type(typeName) {}             // NOLINT: implicit

  std::string type;
  std::vector<std::pair<std::string, FieldValue>> fields;
  std::vector<EventBinding> bindings;
  bool operator==(const ComponentDescription&) const = default;
};

struct ObjectDescription {
  std::string name;
  bool active = true;
  std::vector<ComponentDescription> components;
  std::vector<ObjectDescription> children;

  static ObjectDescription FromJson(std::string_view text);
  std::string ToJson() const;
  // Adds this description's components and children to `target` (whose name the caller chose),
  // sets their fields and bindings, and sets the active flag last, so that components awake once
  // the object is complete. Throws SceneDescriptionError when the wiring cannot be built; the
  // target is then left inactive and incomplete, for the caller to destroy.
  void BuildInto(SceneObject& target) const;
};

struct SceneDescription {
  static constexpr std::size_t kMaxDepth = 32;
  static constexpr std::size_t kMaxObjects = 10000;

  std::vector<ObjectDescription> objects;

  static SceneDescription FromJson(std::string_view text);
  std::string ToJson() const;
  // Creates the root objects in `engine`, in order. A root object that cannot be built is
  // destroyed; the others are built, then the first error is thrown.
  void Build(Engine& engine) const;
};

}  // namespace player
