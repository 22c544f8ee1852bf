#pragma once
// The interface tables that code images reach through their context's getInterface: C tables of
// function pointers registered by name by the libraries that offer them (the bridge's
// "hybrid.bridge", later ones of their own). A table must live for the process; registering a
// name again replaces the table for images that ask afterwards. Thread-safe.
#include <string>
#include <vector>

namespace player {

class CodeImageInterfaces {
 public:
  static void Register(const std::string& name, const void* table);
  // The table registered under `name`, or null.
  static const void* Find(const std::string& name);
  static std::vector<std::string> Names();
};

}  // namespace player
