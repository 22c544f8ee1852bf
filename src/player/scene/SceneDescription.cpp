/*
 * Turns JSON text into checked description values, writes them back as JSON, and builds live
 * objects from them. Reading goes from ParseText to ParseRoot, which parses one whole tree and
 * only then checks that its paths lead to described objects. Building takes two passes as well:
 * BuildTree creates inactive objects and lists the components it added, then Wire sets fields and
 * event bindings from that list, so a path can point at an object that comes later in the text.
 * The check and the build both cut paths with SplitPath and have to keep agreeing on what a path
 * means.
 */
#include "player/scene/SceneDescription.h"

#include <nlohmann/json.hpp>

#include "player/Engine.h"
#include "player/SceneObject.h"

namespace player {

namespace {

using nlohmann::json;

// The result refers into `value`, so it is valid only while that JSON lives; the callers here copy
// it. A missing member and one of another kind give the same error.
const std::string& TextMember(const json& value, const char* member, const std::string& where) {
  auto it = value.find(member);
  if (it == value.end() || !it->is_string())
    throw SceneDescriptionError(where + " has no text \"" + member + "\"");
  return it->get_ref<const std::string&>();
}

// The kind of the JSON value alone picks the result, since the type of the field is looked up only
// in Wire. Whole numbers become doubles too. A null, an empty list and an object with another
// member beside "ref" are refused.
FieldValue ParseFieldValue(const json& value, const std::string& where) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.contains("ref") && value["ref"].is_string())
    return ObjectReference{value["ref"].get<std::string>()};
  if (value.is_array() && !value.empty() && value.size() <= 4) {
    std::vector<double> numbers;
    for (const auto& number : value) {
      // Stopping early leaves `numbers` shorter than the list, which the size test below turns
      // into the error: [1, "a", 2] gives one number against three.
      if (!number.is_number()) break;
      numbers.push_back(number.get<double>());
    }
    if (numbers.size() == value.size()) return numbers;
  }
  throw SceneDescriptionError(
      where + " is neither a number, a text, a bool, {\"ref\": PATH} nor a list of 1 to 4 numbers");
}

// nlohmann::json keeps the members of an object sorted by key, so fields and events are listed by
// name and not in the order of the text. The bindings within one event keep their list order.
ComponentDescription ParseComponent(const json& value, const std::string& objectName) {
  ComponentDescription component;
  if (value.is_string()) {
    component.type = value.get<std::string>();
    return component;
  }
  if (!value.is_object()) throw SceneDescriptionError("a component of " + objectName + " is not a text");
  const std::string where = "a component of " + objectName;
  component.type = TextMember(value, "type", where);
  const std::string of = component.type + " of " + objectName;
  if (auto fields = value.find("fields"); fields != value.end()) {
    if (!fields->is_object()) throw SceneDescriptionError("\"fields\" of " + of + " is not an object");
    for (auto it = fields->begin(); it != fields->end(); ++it)
      component.fields.emplace_back(it.key(), ParseFieldValue(it.value(), "field " + it.key() + " of " + of));
  }
  if (auto on = value.find("on"); on != value.end()) {
    if (!on->is_object()) throw SceneDescriptionError("\"on\" of " + of + " is not an object");
    for (auto it = on->begin(); it != on->end(); ++it) {
      if (!it.value().is_array())
        throw SceneDescriptionError("the bindings of " + it.key() + " of " + of + " are not a list");
      for (const auto& binding : it.value()) {
        const std::string bindingWhere = "a binding of " + it.key() + " of " + of;
        if (!binding.is_object()) throw SceneDescriptionError(bindingWhere + " is not an object");
        EventBinding parsed{it.key(), "", TextMember(binding, "component", bindingWhere),
                            TextMember(binding, "method", bindingWhere)};
        // Without a "target" the path stays "", which means the root of the template and not the
        // object that holds this component.
        if (binding.contains("target")) parsed.target = TextMember(binding, "target", bindingWhere);
        component.bindings.push_back(std::move(parsed));
      }
    }
  }
  return component;
}

// `depth` is 1 at a root, and `count` is shared by the whole recursion. Both limits are tested
// before the object is read: with kMaxDepth at 32, level 32 passes and a child at level 33 throws.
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
    for (const auto& component : *components)
      object.components.push_back(ParseComponent(component, object.name));
  }
  if (auto children = value.find("children"); children != value.end()) {
    if (!children->is_array())
      throw SceneDescriptionError("\"children\" of " + object.name + " is not a list");
    for (const auto& child : *children) object.children.push_back(ParseObject(child, depth + 1, count));
  }
  return object;
}

// The names of a path; "" is the root (no names).
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // "Body/Text" gives "Body" and "Text". "Body/" gives only "Body", because `start` then equals
  // the size, while "A//B" keeps an empty name in the middle.
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The first child of each name on the way, as SceneObject::FindChild finds it after the build.
const ObjectDescription* FindDescribed(const ObjectDescription& root, const std::string& path) {
  const ObjectDescription* at = &root;
  for (const auto& name : SplitPath(path)) {
    const ObjectDescription* next = nullptr;
    // There is no way back to a later child of the same name: if two children are called "Body"
    // and only the second holds "Text", then "Body/Text" is not found.
    for (const auto& child : at->children) {
      if (child.name == name) {
        next = &child;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

// The counterpart of FindDescribed for live objects. It gives null as soon as one name has no
// child.
SceneObject* FindBuilt(SceneObject& root, const std::string& path) {
  SceneObject* at = &root;
  for (const auto& name : SplitPath(path)) {
    at = at->FindChild(name);
    if (!at) return nullptr;
  }
  return at;
}

// Every reference and binding target below `object` names an object under `root`.
void CheckReferences(const ObjectDescription& root, const ObjectDescription& object) {
  for (const auto& component : object.components) {
    for (const auto& [field, value] : component.fields) {
      const auto* reference = std::get_if<ObjectReference>(&value);
      if (reference && !FindDescribed(root, reference->path))
        throw SceneDescriptionError("field " + field + " of " + component.type + " of " + object.name +
                                    ": no object '" + reference->path + "' in " + root.name);
    }
    for (const auto& binding : component.bindings) {
      // Only the object is checked here. Whether it has the named component and method needs the
      // component types, so Wire tests that.
      if (!FindDescribed(root, binding.target))
        throw SceneDescriptionError("a binding of " + binding.event + " of " + component.type + " of " +
                                    object.name + ": no object '" + binding.target + "' in " + root.name);
    }
  }
  for (const auto& child : object.children) CheckReferences(root, child);
}

// The parsed tree is its own search root, so a path cannot lead from one root object of a scene
// into another.
ObjectDescription ParseRoot(const json& value, std::size_t& count) {
  ObjectDescription object = ParseObject(value, 1, count);
  CheckReferences(object, object);
  return object;
}

json ParseText(std::string_view text) {
  // The last argument turns off the parser's exceptions. A syntax error comes back as a discarded
  // value instead, so callers see a SceneDescriptionError and not an error type of the library.
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) throw SceneDescriptionError("the description is not JSON");
  return value;
}

json FieldToJson(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ObjectReference>) {
          return json{{"ref", v.path}};
        } else {
          // The parentheses matter: with braces the library can take the value as the single
          // element of a list.
          return json(v);
        }
      },
      value);
}

// A component without fields and bindings goes back to the short text form, which ParseComponent
// reads into an equal value.
json ComponentToJson(const ComponentDescription& component) {
  if (component.fields.empty() && component.bindings.empty()) return component.type;
  json value = {{"type", component.type}};
  if (!component.fields.empty()) {
    json fields = json::object();
    for (const auto& [name, field] : component.fields) fields[name] = FieldToJson(field);
    value["fields"] = std::move(fields);
  }
  if (!component.bindings.empty()) {
    json on = json::object();
    // Each new event key starts as null and its first push_back makes it a list, so the bindings
    // of one event gather under one key in their order.
    for (const auto& binding : component.bindings)
      on[binding.event].push_back(
          {{"target", binding.target}, {"component", binding.component}, {"method", binding.method}});
    value["on"] = std::move(on);
  }
  return value;
}

json ObjectToJson(const ObjectDescription& object) {
  json components = json::array();
  for (const auto& component : object.components) components.push_back(ComponentToJson(component));
  json value = {{"name", object.name}, {"active", object.active}, {"components", std::move(components)}};
  json children = json::array();
  for (const auto& child : object.children) children.push_back(ObjectToJson(child));
  value["children"] = std::move(children);
  return value;
}

// What the first pass made, for the second to wire.
struct Made {
  // These pointers own nothing. `description` points into the tree being built, which must stay
  // unchanged until the wiring is over.
  const ComponentDescription* description;
  SceneComponent* component;
  SceneObject* object;
};

// Adds the components and children, every child with its own active flag (the target stays
// inactive, so nothing wakes yet).
void BuildTree(const ObjectDescription& description, SceneObject& target, std::vector<Made>& made) {
  target.SetActive(false);
  for (const auto& component : description.components) {
    // A null from Add leaves the component out of `made`, so its fields and bindings are never
    // looked at.
    if (SceneComponent* added = ComponentTypes::Add(component.type, target))
      made.push_back({&component, added, &target});
  }
  for (const auto& child : description.children) {
    auto object = target.GetEngine().CreateObject(child.name, &target);
    BuildTree(child, *object, made);
    // The recursive call has just switched this child off, so its own flag must be set after the
    // call and not before.
    object->SetActive(child.active);
  }
}

// A path without an object, an unknown type and an object without that component all end in the
// same error. A binding that names a component skipped by BuildTree therefore fails the build,
// whereas the bindings of the skipped component itself are just dropped.
SceneComponent& TargetOf(SceneObject& root, const EventBinding& binding, const std::string& where) {
  SceneObject* object = FindBuilt(root, binding.target);
  const ComponentTypes::TypeInfo* type = ComponentTypes::Find(binding.component);
  SceneComponent* component = object && type ? type->find(*object) : nullptr;
  if (!component)
    throw SceneDescriptionError(where + ": no " + binding.component + " at '" + binding.target + "'");
  return *component;
}

// Fields are set before bindings are connected, and the first problem throws and leaves the rest
// undone. `type` is used without a null test because only components that Add has made get here.
void Wire(SceneObject& root, const Made& made) {
  const ComponentDescription& description = *made.description;
  const ComponentTypes::TypeInfo* type = ComponentTypes::Find(description.type);
  const std::string of = description.type + " of " + made.object->Name();
  const ComponentTypes::Resolver resolve = [&root](const std::string& path) { return FindBuilt(root, path); };
  for (const auto& [name, value] : description.fields) {
    // This name is handled before the type's own table is searched, so a field that a type lists
    // as "enabled" would not be reached.
    if (name == "enabled") {
      const bool* enabled = std::get_if<bool>(&value);
      if (!enabled) throw SceneDescriptionError(of + ": field 'enabled' takes a bool");
      made.component->SetEnabled(*enabled);
      continue;
    }
    auto field = type->fields.find(name);
    if (field == type->fields.end()) throw SceneDescriptionError(of + " has no field '" + name + "'");
    // The component and object names are put in front of the setter's message, so that the error
    // tells where the value stands. Exceptions of other types pass through unchanged.
    try {
      field->second(*made.component, value, resolve);
    } catch (const SceneDescriptionError& e) {
      throw SceneDescriptionError(of + ": " + e.what());
    }
  }
  for (const auto& binding : description.bindings) {
    const std::string where = "the binding of " + binding.event + " of " + of;
    auto event = type->events.find(binding.event);
    if (event == type->events.end())
      throw SceneDescriptionError(of + " has no event '" + binding.event + "'");
    SceneComponent& target = TargetOf(root, binding, where);
    // TargetOf has already thrown if this type is unknown, so the pointer can be used directly.
    const ComponentTypes::TypeInfo* targetType = ComponentTypes::Find(binding.component);
    auto method = targetType->methods.find(binding.method);
    if (method == targetType->methods.end())
      throw SceneDescriptionError(where + ": " + binding.component + " has no method '" + binding.method +
                                  "'");
    // The target may be destroyed before the source (a grid's child, for one): the handler then
    // does nothing. Components live as long as their object, so the live object keeps it valid.
    std::weak_ptr<SceneObject> holder = target.Object().shared_from_this();
    ComponentTypes::Method call = method->second;
    // The handler holds the target weakly. A strong reference would keep the target alive as long
    // as the handler, even when a component is bound to its own object.
    event->second(*made.component, [holder, component = &target, call] {
      auto object = holder.lock();
      if (object && !object->IsDestroyed()) call(*component);
    });
  }
}

}  // namespace

ObjectDescription ObjectDescription::FromJson(std::string_view text) {
  std::size_t count = 0;
  return ParseRoot(ParseText(text), count);
}

std::string ObjectDescription::ToJson() const {
  return ObjectToJson(*this).dump();
}

// A throw from Wire skips the final SetActive, which is what leaves the target inactive on
// failure.
void ObjectDescription::BuildInto(SceneObject& target) const {
  std::vector<Made> made;
  BuildTree(*this, target, made);
  for (const auto& each : made) Wire(target, each);
  target.SetActive(active);
}

SceneDescription SceneDescription::FromJson(std::string_view text) {
  json value = ParseText(text);
  if (!value.is_object()) throw SceneDescriptionError("a scene description is not a JSON object");
  auto objects = value.find("objects");
  if (objects == value.end() || !objects->is_array())
    throw SceneDescriptionError("a scene has no \"objects\" list");
  SceneDescription scene;
  // One count runs through all roots, so kMaxObjects limits the scene as a whole: 6000 objects
  // under one root and 5000 under the next are refused at number 10001.
  std::size_t count = 0;
  for (const auto& object : *objects) scene.objects.push_back(ParseRoot(object, count));
  return scene;
}

std::string SceneDescription::ToJson() const {
  json objectList = json::array();
  for (const auto& object : objects) objectList.push_back(ObjectToJson(object));
  return json{{"objects", std::move(objectList)}}.dump();
}

// Each root gets its active flag at the end of its own BuildInto, so its components can awake
// before later roots exist. Exceptions other than SceneDescriptionError end the loop at once.
void SceneDescription::Build(Engine& engine) const {
  std::exception_ptr first;
  for (const auto& object : objects) {
    auto made = engine.CreateObject(object.name);
    try {
      object.BuildInto(*made);
    } catch (const SceneDescriptionError&) {
      engine.Destroy(made.get());
      // Only the first error is kept for the caller; those of later roots are dropped.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace player
