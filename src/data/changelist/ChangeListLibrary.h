#pragma once
// The library that declares the change-list records, as named in their streams.

namespace ChangeList {

inline constexpr const char* kGlobalBaseLibrary =
    "GlobalBase, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

}  // namespace ChangeList
