#pragma once
// The registry of the script layer's entry points: members of script-layer classes, named by
// image, class and member, that base code calls without depending on the script layer (see
// ScriptEntryAbi.h for the shapes). Code images fill it through the C table "hybrid.script"
// (Register() offers it to every image loaded afterwards); C++ callers and tests use the
// Register* functions directly.
//
// Main thread only, except the result function a test start is handed (any thread).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/code/ScriptEntryAbi.h"

namespace player {

class ScriptEntryPoints;

// A class of the script layer, as found by FindClass. Calls go to what is registered at the time
// of the call.
class ScriptClass {
 public:
  using TextList = std::optional<std::vector<std::string>>;
  using ResultFunction = std::function<void(int index, bool success)>;

  ScriptClass(std::string image, std::string name) : _image(std::move(image)), _name(std::move(name)) {}
  const std::string& ImageName() const { return _image; }
  const std::string& Name() const { return _name; }

  bool HasMember(const std::string& member) const;
  // The member's list; none when the member is missing, gives none, or is of another shape (an
  // error of the script layer, logged).
  TextList GetTextList(const std::string& member) const;
  // Starts the member's test; `result` may be called from any thread, at any time. Returns
  // false (and starts nothing) when the member is missing or of another shape.
  bool StartTest(const std::string& member, const std::vector<std::string>& texts,
                 ResultFunction result) const;
  // Runs the member; false when it is missing or of another shape.
  bool RunAction(const std::string& member) const;

 private:
  std::string _image;
  std::string _name;
};

class ScriptEntryPoints {
 public:
  using TextListGetter = std::function<ScriptClass::TextList()>;
  using TestStart =
      std::function<void(const std::vector<std::string>& texts, ScriptClass::ResultFunction result)>;
  using Action = std::function<void()>;

  static const HybridScriptApi& Table();
  // Puts the table under "hybrid.script" for every image loaded from now on.
  static void Register();

  // Each replaces what the member held before; an empty name or function is refused (false).
  static bool RegisterTextList(const std::string& image, const std::string& cls, const std::string& member,
                               TextListGetter getter);
  static bool RegisterTestStart(const std::string& image, const std::string& cls, const std::string& member,
                                TestStart start);
  static bool RegisterAction(const std::string& image, const std::string& cls, const std::string& member,
                             Action action);

  // The class, or none when the image name or class name is empty or nothing of that class of
  // that image is registered.
  static std::shared_ptr<const ScriptClass> FindClass(const std::string& image, const std::string& cls);
  // Forgets every registration (tests).
  static void Clear();

  // The text readBuildText gives for `key` (see ScriptEntryAbi.h), or none.
  static std::optional<std::string> BuildText(const std::string& key);

 private:
  friend class ScriptClass;
};

}  // namespace player
