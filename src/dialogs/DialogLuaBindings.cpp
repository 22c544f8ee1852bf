/*
 * Translates between Lua's loosely typed argument lists and the typed calls of the dialog service.
 * Register hands Bind to the base library, and Bind installs one function per dotted name on the
 * state it is given. The small helpers decide what a missing or wrongly typed argument means: some
 * throw, others fall back to a default. The overlay functions share OnOverlay, which turns a
 * missing overlay into a false result.
 */
#include "dialogs/DialogLuaBindings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/DialogTemplates.h"
#include "dialogs/GameUI.h"
#include "dialogs/MessageBox.h"
#include "dialogs/UICommon.h"
#include "player/SceneObject.h"
#include "script/BaseLuaBindings.h"
#include "script/lua/LuaState.h"

namespace OrvelHot {

namespace {

using script::LuaValue;

std::string TextOf(const std::vector<LuaValue>& args, std::size_t index) {
  return BaseLuaBindings::TextOf(args, index);
}

// Strict about type: a number is not converted, so a title of 5 throws "title takes a text", as a
// missing title does.
std::string TextArg(const std::vector<LuaValue>& args, std::size_t index, const char* what) {
  if (index >= args.size() || !std::holds_alternative<std::string>(args[index]))
    throw std::invalid_argument(std::string(what) + " takes a text");
  return std::get<std::string>(args[index]);
}

// Only a real Lua true counts. A missing argument, nil, 1 or a text gives false, although Lua
// itself would treat 1 and a text as true.
bool BoolArg(const std::vector<LuaValue>& args, std::size_t index) {
  const bool* value = index < args.size() ? std::get_if<bool>(&args[index]) : nullptr;
  return value && *value;
}

// A whole number of seconds; beyond int's range it is held at its ends.
int SecondsArg(const std::vector<LuaValue>& args, std::size_t index) {
  if (index >= args.size()) return 0;
  // Stays 0 for a value that is neither an integer nor a float, such as nil or a text.
  double seconds = 0;
  if (const auto* i = std::get_if<std::int64_t>(&args[index])) {
    seconds = static_cast<double>(*i);
  } else if (const auto* d = std::get_if<double>(&args[index])) {
    seconds = *d;
  }
  // The fraction is cut toward zero and the range applied while the value is still a double,
  // because casting a double outside int's range is undefined. So 2.9 gives 2, -2.9 gives -2 and
  // 3e10 gives 2147483647.
  return static_cast<int>(
      std::clamp(std::trunc(seconds), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

LuaValue ObjectValue(player::SceneObject& object) {
  // The object must already be owned by a shared pointer; otherwise shared_from_this throws.
  return script::LuaSceneObject{object.shared_from_this()};
}

// A box callback that calls the Lua function with the box's object; none for nil.
Callback<MessageBox*> BoxCallback(const std::vector<LuaValue>& args, std::size_t index) {
  const auto* function = index < args.size() ? std::get_if<script::LuaFunction>(&args[index]) : nullptr;
  // Anything that is not a function, such as a text, is treated like nil and raises no error.
  if (!function) return nullptr;
  // The function is captured by value because the box can call it long after the argument list is
  // gone.
  return [fn = *function](MessageBox* box) {
    auto state = fn.State();
    if (!state) return;  // the state that made the callback is gone
    std::vector<LuaValue> callArgs{box ? ObjectValue(box->Object()) : LuaValue{}};
    state->Call(fn, callArgs);
  };
}

// Runs `action` on the overlay; false when there is none.
LuaValue OnOverlay(const std::function<void(GameUI&)>& action) {
  // Looked up on each call, since the overlay may have been replaced or destroyed since the script
  // last used it.
  GameUI* overlay = GameUI::Instance();
  if (!overlay) return false;
  action(*overlay);
  return true;
}

}  // namespace

void DialogLuaBindings::Bind(script::LuaState& state) {
  state.SetGlobalFunction("UICommon.ShowMessageBox", [](std::vector<LuaValue>& args) -> LuaValue {
    // Unset and empty differ: nil leaves it unset, which means one button, while an empty text is
    // still passed on as a text.
    std::optional<std::string> button2Text;
    if (args.size() > 3 && !script::IsNone(args[3])) button2Text = TextArg(args, 3, "button2Text");
    // The arguments are converted before the service is entered, so a wrong title or button text
    // raises its error with no box created.
    MessageBox* box = UICommon::ShowMessageBox(
        TextArg(args, 0, "title"), TextArg(args, 1, "button1Text"), BoxCallback(args, 2), button2Text,
        BoxCallback(args, 4), BoolArg(args, 5), SecondsArg(args, 6), args.size() > 7 ? TextOf(args, 7) : "");
    return ObjectValue(box->Object());
  });
  state.SetGlobalFunction("UICommon.ShowToast", [](std::vector<LuaValue>& args) -> LuaValue {
    UICommon::ShowToast(TextOf(args, 0));
    return std::monostate{};
  });
  state.SetGlobalFunction("UICommon.Instantiate", [](std::vector<LuaValue>& args) -> LuaValue {
    return ObjectValue(*DialogTemplates::InstantiateFromBundle(TextArg(args, 0, "Instantiate")));
  });
  state.SetGlobalFunction("MessageBox.Close", [](std::vector<LuaValue>& args) -> LuaValue {
    const auto* handle = args.empty() ? nullptr : std::get_if<script::LuaSceneObject>(&args[0]);
    auto object = handle ? handle->Get() : nullptr;
    // A value that is not an object, an object that is gone and an object without a MessageBox all
    // end in a null here, and the call does nothing.
    if (auto* box = object ? object->GetComponent<MessageBox>() : nullptr) box->Close();
    return std::monostate{};
  });
  state.SetGlobalFunction("GameUI.LoadResVersion", [](std::vector<LuaValue>& args) -> LuaValue {
    const std::string version = TextOf(args, 0);
    // Capturing by reference works because OnOverlay runs the action before it returns.
    return OnOverlay([&](GameUI& overlay) { overlay.LoadResVersion(version); });
  });
  state.SetGlobalFunction("GameUI.SetUID", [](std::vector<LuaValue>& args) -> LuaValue {
    const std::string id = TextOf(args, 0);
    return OnOverlay([&](GameUI& overlay) { overlay.SetUID(id); });
  });
  state.SetGlobalFunction("GameUI.ShowAgeLimitTips", [](std::vector<LuaValue>&) -> LuaValue {
    return OnOverlay([](GameUI& overlay) { overlay.ShowAgeLimitTips(); });
  });
  state.SetGlobalFunction("GameUI.ShowCleanUpBundleUI", [](std::vector<LuaValue>&) -> LuaValue {
    return OnOverlay([](GameUI& overlay) { overlay.ShowCleanUpBundleUI(); });
  });
  state.SetGlobalFunction("GameUI.Destroy", [](std::vector<LuaValue>&) -> LuaValue {
    // Returns true when an overlay was there to destroy; a second call finds no instance and
    // returns false.
    return OnOverlay([](GameUI& overlay) { overlay.Destroy(); });
  });
}

void DialogLuaBindings::Register() {
  BaseLuaBindings::AddExtension("dialogs", &Bind);
}

}  // namespace OrvelHot
