#pragma once
// Marks that tell the Lua binding's generator how to export a base class, defined here so that
// base classes can carry them without depending on the binding. They hold data only; nothing in
// the base reads them. A class lists its marks in a `static constexpr std::tuple LuaMarks{...}`
// member, a member's marks sit in a constant named after it. Constants; any thread.
#include <string_view>

namespace LuaMark {

// Export the class to Lua.
struct Export {};
// Leave the class or member out.
struct DoNotExport {};
// The class is a binder; binders run in ascending order.
struct Binder {
  int order = 0;
};
// Export the class's static members only.
struct StaticExport {};
// The member is implemented by the named Lua function instead.
struct Override {
  std::string_view luaFunction;
};
// The class adds overloads to the named target type.
struct OverloadClass {
  std::string_view targetType;
};
// The member takes a native callback of the named callable type.
struct NativeCallback {
  std::string_view callableType;
};

}  // namespace LuaMark
