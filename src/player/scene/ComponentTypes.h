#pragma once
// The component types that object descriptions may name, with what a description may set on each:
// fields (numbers, texts, bools, and references to objects or components inside the same
// template), methods that event bindings may call by name, and the events a component raises
// (a button's click, a tween's finish). A type is defined once at start-up:
//
//   ComponentTypes::Define<MessageBox>("MessageBox")
//       .Field("outSideClosed", &MessageBox::outSideClosed)   // bool member: a JSON bool
//       .Field("titleLabel", &MessageBox::titleLabel)         // ui::Label* member: {"ref": PATH}
//       .Setter("depth", &Panel::SetDepth)                     // a setter taking one value
//       .Method("Close", &MessageBox::Close)
//       .Event("click", &Button::AddOnClick);                  // subscribe(handler) -> id
//
// Member and setter types: bool, int, float, double, std::string, Vector3 (a list of two or three
// numbers; z is 0 when left out), SceneObject* and pointers to component types; an int takes only
// whole numbers. What does not fit is a SceneDescriptionError
// when the description is built. Main thread only (descriptions are parsed anywhere, but only the
// main thread builds them and reads this registry).
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "player/Spatial.h"
#include "player/scene/SceneDescriptionError.h"

namespace player {

// A reference to an object of the same template: child names from the template's root joined
// by "/" ("" is the root itself).
struct ObjectReference {
  std::string path;
  bool operator==(const ObjectReference&) const = default;
};

// The value a description gives a field: a number, a text, a bool, a reference, or a list of
// numbers (a vector).
using FieldValue = std::variant<double, std::string, bool, ObjectReference, std::vector<double>>;

class ComponentTypes {
 public:
  // Finds the object a reference names inside the template being built (null when none).
  using Resolver = std::function<SceneObject*(const std::string& path)>;
  using FieldSetter = std::function<void(SceneComponent&, const FieldValue&, const Resolver&)>;
  using Method = std::function<void(SceneComponent&)>;
  using Subscribe = std::function<void(SceneComponent&, std::function<void()>)>;

  struct TypeInfo {
    std::function<SceneComponent*(SceneObject&)> add;
    std::function<SceneComponent*(const SceneObject&)> find;  // the object's first one, or null
    std::map<std::string, FieldSetter> fields;
    std::map<std::string, Method> methods;
    std::map<std::string, Subscribe> events;
  };

  template <class T>
  struct Kind {};
  template <class T>
  class Builder;

  // A type without fields, methods or events (kept for simple marker components).
  using Factory = std::function<void(SceneObject&)>;
  static void Register(const std::string& type, Factory addTo);
  // Defines (or redefines) `type` as the component class T.
  template <class T>
  static Builder<T> Define(const std::string& type);

  static bool Has(const std::string& type);
  // Adds a component of `type` to `object`; false (and a warning in the engine log) when the type
  // is unknown.
  static bool AddTo(const std::string& type, SceneObject& object);
  // The same, giving the component made (null for an unknown type).
  static SceneComponent* Add(const std::string& type, SceneObject& object);
  // The registered type, or null.
  static const TypeInfo* Find(const std::string& type);

 private:
  static std::map<std::string, TypeInfo>& Types();
};

namespace component_types_detail {

template <class V>
constexpr bool kIsComponentPointer =
    std::is_pointer_v<V>&& std::is_base_of_v<SceneComponent, std::remove_pointer_t<V>>;

// The value a field of type V takes from a description; what does not fit throws.
template <class V>
V Convert(const FieldValue& value, const ComponentTypes::Resolver& resolve, const std::string& field) {
  auto wrong = [&](const char* wanted) {
    return SceneDescriptionError("field '" + field + "' takes " + wanted);
  };
  if constexpr (std::is_same_v<V, bool>) {
    if (const bool* b = std::get_if<bool>(&value)) return *b;
    throw wrong("a bool");
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    throw wrong("a text");
  } else if constexpr (std::is_same_v<V, int>) {
    const double* number = std::get_if<double>(&value);
    if (!number || std::floor(*number) != *number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max())
      throw wrong("a whole number");
    return static_cast<int>(*number);
  } else if constexpr (std::is_floating_point_v<V>) {
    if (const double* number = std::get_if<double>(&value)) return static_cast<V>(*number);
    throw wrong("a number");
  } else if constexpr (std::is_same_v<V, Vector3>) {
    const auto* numbers = std::get_if<std::vector<double>>(&value);
    if (!numbers || numbers->size() < 2 || numbers->size() > 3) throw wrong("a list of two or three numbers");
    return Vector3{static_cast<float>((*numbers)[0]), static_cast<float>((*numbers)[1]),
                   numbers->size() == 3 ? static_cast<float>((*numbers)[2]) : 0.0f};
  } else if constexpr (std::is_same_v<V, SceneObject*> || kIsComponentPointer<V>) {
    const ObjectReference* reference = std::get_if<ObjectReference>(&value);
    if (!reference) throw wrong("a reference {\"ref\": PATH}");
    SceneObject* object = resolve(reference->path);
    if (!object) throw SceneDescriptionError("field '" + field + "': no object at '" + reference->path + "'");
    if constexpr (std::is_same_v<V, SceneObject*>) {
      return object;
    } else {
      auto* component = object->GetComponent<std::remove_pointer_t<V>>();
      if (!component)
        throw SceneDescriptionError("field '" + field + "': the object at '" + reference->path +
                                    "' has no component of the field's type");
      return component;
    }
  } else {
    static_assert(sizeof(V) == 0, "a field type descriptions cannot set");
  }
}

}  // namespace component_types_detail

template <class T>
class ComponentTypes::Builder {
 public:
  // Makes `info` a fresh type of class T.
  Builder(TypeInfo& info, Kind<T>) : _info(info) {
    info = TypeInfo{};
    info.add = [](SceneObject& object) -> SceneComponent* { return object.AddComponent<T>(); };
    info.find = [](const SceneObject& object) -> SceneComponent* { return object.GetComponent<T>(); };
  }

  // Members, setters, methods and events may be T's own or those of a base class of T.
  template <class M, class B>
  requires std::is_base_of_v<B, T> Builder& Field(const std::string& name, M B::*member) {
    _info.fields[name] = [name, member](SceneComponent& c, const FieldValue& v, const Resolver& r) {
      static_cast<T&>(c).*member = component_types_detail::Convert<M>(v, r, name);
    };
    return *this;
  }
  template <class V, class B>
  requires std::is_base_of_v<B, T> Builder& Setter(const std::string& name, void (B::*set)(V)) {
    using Plain = std::remove_cvref_t<V>;
    _info.fields[name] = [name, set](SceneComponent& c, const FieldValue& v, const Resolver& r) {
      (static_cast<T&>(c).*set)(component_types_detail::Convert<Plain>(v, r, name));
    };
    return *this;
  }
  template <class B>
  requires std::is_base_of_v<B, T> Builder& Method(const std::string& name, void (B::*method)()) {
    _info.methods[name] = [method](SceneComponent& c) { (static_cast<T&>(c).*method)(); };
    return *this;
  }
  template <class R, class H, class B>
  requires std::is_base_of_v<B, T> Builder& Event(const std::string& name, R (B::*subscribe)(H)) {
    _info.events[name] = [subscribe](SceneComponent& c, std::function<void()> handler) {
      (static_cast<T&>(c).*subscribe)(std::move(handler));
    };
    return *this;
  }

 private:
  TypeInfo& _info;
};

template <class T>
ComponentTypes::Builder<T> ComponentTypes::Define(const std::string& type) {
  static_assert(std::is_base_of_v<SceneComponent, T>);
  return Builder<T>(Types()[type], Kind<T>{});
}

}  // namespace player
