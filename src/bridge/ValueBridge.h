#pragma once
// A value whose storage lives elsewhere (in the script layer): reads go to its getter, writes to
// its setter. Without a getter a read gives the default the bridge was made with; without a
// setter a write is dropped, and the written value is not kept anywhere. Main thread only, like
// every bridge slot.
#include <functional>
#include <utility>

template <class T>
class ValueBridge {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;

  // T's zero value as the default.
  ValueBridge() : _defaultValue{} {}
  explicit ValueBridge(T defaultValue) : _defaultValue(std::move(defaultValue)) {}

  // Replaces both callables; either may be empty.
  void SetData(Getter getter, Setter setter) {
    _getter = std::move(getter);
    _setter = std::move(setter);
  }

  // The getter's result, or the default while there is no getter. What the getter throws
  // reaches the caller.
  T Value() const {
    // NOTE: a copy, so that a getter which replaces this bridge's callables does not destroy
    // itself while it runs.
    const Getter getter = _getter;
    return getter ? getter() : _defaultValue;
  }
  // Hands `value` to the setter; nothing happens while there is none.
  void SetValue(T value) const {
    const Setter setter = _setter;
    if (setter) setter(std::move(value));
  }

  const T& DefaultValue() const { return _defaultValue; }
  // Whether the script layer has given a getter or a setter.
  bool HasData() const { return _getter || _setter; }

 private:
  Getter _getter;
  Setter _setter;
  T _defaultValue;
};
