#include "player/scene/SceneDescription.h"

#include <map>

#include <nlohmann/json.hpp>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"
#include "player/scene/ScriptHost.h"

namespace player {

namespace {

using nlohmann::json;

ObjectDescription ParseObject(const json& value, std::size_t depth, std::size_t& count) {
  if (depth > SceneDescription::kMaxDepth) throw SceneDescriptionError("objects nest too deep");
  if (++count > SceneDescription::kMaxObjects) throw SceneDescriptionError("too many objects");
  if (!value.is_object()) throw SceneDescriptionError("an object description is not a JSON object");
  ObjectDescription object;
  auto name = value.find("name");
  if (name == value.end() || !name->is_string()) throw SceneDescriptionError("an object has no name");
  object.name = name->get<std::string>();
  if (auto active = value.find("active"); active != value.end()) {
    if (!active->is_boolean()) throw SceneDescriptionError("\"active\" of " + object.name + " is not a bool");
    object.active = active->get<bool>();
  }
  if (auto components = value.find("components"); components != value.end()) {
    if (!components->is_array())
      throw SceneDescriptionError("\"components\" of " + object.name + " is not a list");
    for (const auto& component : *components) {
      if (!component.is_string())
        throw SceneDescriptionError("a component of " + object.name + " is not a text");
      object.components.push_back(component.get<std::string>());
    }
  }
  if (auto children = value.find("children"); children != value.end()) {
    if (!children->is_array())
      throw SceneDescriptionError("\"children\" of " + object.name + " is not a list");
    for (const auto& child : *children) object.children.push_back(ParseObject(child, depth + 1, count));
  }
  return object;
}

json ParseText(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) throw SceneDescriptionError("the description is not JSON");
  return value;
}

json ObjectToJson(const ObjectDescription& object) {
  json value = {{"name", object.name}, {"active", object.active}, {"components", object.components}};
  json children = json::array();
  for (const auto& child : object.children) children.push_back(ObjectToJson(child));
  value["children"] = std::move(children);
  return value;
}

std::map<std::string, ComponentTypes::Factory>& Types() {
  static std::map<std::string, ComponentTypes::Factory> types = {
      {"ScriptHost", [](SceneObject& object) { object.AddComponent<ScriptHost>(); }},
  };
  return types;
}

}  // namespace

ObjectDescription ObjectDescription::FromJson(std::string_view text) {
  std::size_t count = 0;
  return ParseObject(ParseText(text), 1, count);
}

std::string ObjectDescription::ToJson() const {
  return ObjectToJson(*this).dump();
}

void ObjectDescription::BuildInto(SceneObject& target) const {
  // Built inactive so that no component wakes up before its siblings and children exist.
  target.SetActive(false);
  for (const auto& type : components) ComponentTypes::AddTo(type, target);
  for (const auto& child : children) {
    auto made = target.GetEngine().CreateObject(child.name, &target);
    child.BuildInto(*made);
  }
  target.SetActive(active);
}

SceneDescription SceneDescription::FromJson(std::string_view text) {
  json value = ParseText(text);
  if (!value.is_object()) throw SceneDescriptionError("a scene description is not a JSON object");
  auto objects = value.find("objects");
  if (objects == value.end() || !objects->is_array())
    throw SceneDescriptionError("a scene has no \"objects\" list");
  SceneDescription scene;
  std::size_t count = 0;
  for (const auto& object : *objects) scene.objects.push_back(ParseObject(object, 1, count));
  return scene;
}

std::string SceneDescription::ToJson() const {
  json objectList = json::array();
  for (const auto& object : objects) objectList.push_back(ObjectToJson(object));
  return json{{"objects", std::move(objectList)}}.dump();
}

void SceneDescription::Build(Engine& engine) const {
  for (const auto& object : objects) {
    auto made = engine.CreateObject(object.name);
    object.BuildInto(*made);
  }
}

void ComponentTypes::Register(const std::string& type, Factory addTo) {
  Types()[type] = std::move(addTo);
}

bool ComponentTypes::Has(const std::string& type) {
  return Types().count(type) != 0;
}

bool ComponentTypes::AddTo(const std::string& type, SceneObject& object) {
  auto it = Types().find(type);
  if (it == Types().end()) {
    EngineLog::Warning("object " + object.Name() + " names the unknown component type " + type + "; skipped");
    return false;
  }
  it->second(object);
  return true;
}

}  // namespace player
