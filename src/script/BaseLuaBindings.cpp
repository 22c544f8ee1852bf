#include "script/BaseLuaBindings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/GameUI.h"
#include "dialogs/MessageBox.h"
#include "dialogs/UICommon.h"
#include "player/SceneObject.h"
#include "script/lua/LuaState.h"

namespace {

using script::LuaValue;

std::string TextOf(const std::vector<LuaValue>& args, std::size_t index) {
  if (index >= args.size()) return "nil";
  const LuaValue& value = args[index];
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14g", *d);
    return buffer;
  }
  return script::LuaTypeName(value);
}

template <void (*Write)(std::string_view)>
script::LuaNativeFunction LogFunction() {
  return [](std::vector<LuaValue>& args) -> LuaValue {
    Write(TextOf(args, 0));
    return std::monostate{};
  };
}

std::string TextArg(const std::vector<LuaValue>& args, std::size_t index, const char* what) {
  if (index >= args.size() || !std::holds_alternative<std::string>(args[index]))
    throw std::invalid_argument(std::string(what) + " takes a text");
  return std::get<std::string>(args[index]);
}

bool BoolArg(const std::vector<LuaValue>& args, std::size_t index) {
  const bool* value = index < args.size() ? std::get_if<bool>(&args[index]) : nullptr;
  return value && *value;
}

// A whole number of seconds; beyond int's range it is held at its ends.
int SecondsArg(const std::vector<LuaValue>& args, std::size_t index) {
  if (index >= args.size()) return 0;
  double seconds = 0;
  if (const auto* i = std::get_if<std::int64_t>(&args[index])) {
    seconds = static_cast<double>(*i);
  } else if (const auto* d = std::get_if<double>(&args[index])) {
    seconds = *d;
  }
  return static_cast<int>(
      std::clamp(std::trunc(seconds), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

LuaValue ObjectValue(player::SceneObject& object) {
  return script::LuaSceneObject{object.shared_from_this()};
}

// A box callback that calls the Lua function with the box's object; none for nil.
OrvelHot::Callback<OrvelHot::MessageBox*> BoxCallback(const std::vector<LuaValue>& args, std::size_t index) {
  const auto* function = index < args.size() ? std::get_if<script::LuaFunction>(&args[index]) : nullptr;
  if (!function) return nullptr;
  return [fn = *function](OrvelHot::MessageBox* box) {
    auto state = fn.State();
    if (!state) return;  // the state that made the callback is gone
    std::vector<LuaValue> callArgs{box ? ObjectValue(box->Object()) : LuaValue{}};
    state->Call(fn, callArgs);
  };
}

// Runs `action` on the overlay; false when there is none.
LuaValue OnOverlay(const std::function<void(OrvelHot::GameUI&)>& action) {
  OrvelHot::GameUI* overlay = OrvelHot::GameUI::Instance();
  if (!overlay) return false;
  action(*overlay);
  return true;
}

void BindDialogs(script::LuaState& state) {
  state.SetGlobalFunction("UICommon.ShowMessageBox", [](std::vector<LuaValue>& args) -> LuaValue {
    std::optional<std::string> button2Text;
    if (args.size() > 3 && !script::IsNone(args[3])) button2Text = TextArg(args, 3, "button2Text");
    OrvelHot::MessageBox* box = OrvelHot::UICommon::ShowMessageBox(
        TextArg(args, 0, "title"), TextArg(args, 1, "button1Text"), BoxCallback(args, 2), button2Text,
        BoxCallback(args, 4), BoolArg(args, 5), SecondsArg(args, 6), args.size() > 7 ? TextOf(args, 7) : "");
    return ObjectValue(box->Object());
  });
  state.SetGlobalFunction("UICommon.ShowToast", [](std::vector<LuaValue>& args) -> LuaValue {
    OrvelHot::UICommon::ShowToast(TextOf(args, 0));
    return std::monostate{};
  });
  state.SetGlobalFunction("UICommon.Instantiate", [](std::vector<LuaValue>& args) -> LuaValue {
    return ObjectValue(*OrvelHot::DialogTemplates::InstantiateFromBundle(TextArg(args, 0, "Instantiate")));
  });
  state.SetGlobalFunction("MessageBox.Close", [](std::vector<LuaValue>& args) -> LuaValue {
    const auto* handle = args.empty() ? nullptr : std::get_if<script::LuaSceneObject>(&args[0]);
    auto object = handle ? handle->Get() : nullptr;
    if (auto* box = object ? object->GetComponent<OrvelHot::MessageBox>() : nullptr) box->Close();
    return std::monostate{};
  });
  state.SetGlobalFunction("GameUI.LoadResVersion", [](std::vector<LuaValue>& args) -> LuaValue {
    const std::string version = TextOf(args, 0);
    return OnOverlay([&](OrvelHot::GameUI& overlay) { overlay.LoadResVersion(version); });
  });
  state.SetGlobalFunction("GameUI.SetUID", [](std::vector<LuaValue>& args) -> LuaValue {
    const std::string id = TextOf(args, 0);
    return OnOverlay([&](OrvelHot::GameUI& overlay) { overlay.SetUID(id); });
  });
  state.SetGlobalFunction("GameUI.ShowAgeLimitTips", [](std::vector<LuaValue>&) -> LuaValue {
    return OnOverlay([](OrvelHot::GameUI& overlay) { overlay.ShowAgeLimitTips(); });
  });
  state.SetGlobalFunction("GameUI.ShowCleanUpBundleUI", [](std::vector<LuaValue>&) -> LuaValue {
    return OnOverlay([](OrvelHot::GameUI& overlay) { overlay.ShowCleanUpBundleUI(); });
  });
  state.SetGlobalFunction("GameUI.Destroy", [](std::vector<LuaValue>&) -> LuaValue {
    return OnOverlay([](OrvelHot::GameUI& overlay) { overlay.Destroy(); });
  });
}

}  // namespace

void BaseLuaBindings::Bind(lua_State* L) {
  std::shared_ptr<script::LuaState> state = script::LuaState::FromHandle(L);
  if (!state) throw std::invalid_argument("not a handle of one of our Lua states");
  state->SetGlobalFunction("Logger.Log", LogFunction<&Logger::Log>());
  state->SetGlobalFunction("Logger.LogWarning", LogFunction<&Logger::LogWarning>());
  state->SetGlobalFunction("Logger.LogError", LogFunction<&Logger::LogError>());
  state->SetGlobalFunction("GlobalBridge.Lua_ArabDisplay", [](std::vector<LuaValue>&) -> LuaValue {
    return GlobalBridge::Lua_ArabDisplay();
  });
  state->SetGlobalFunction("GlobalBridge.SetLua_ArabDisplay", [](std::vector<LuaValue>& args) -> LuaValue {
    const bool* value = args.empty() ? nullptr : std::get_if<bool>(&args[0]);
    if (!value) throw std::invalid_argument("SetLua_ArabDisplay takes a boolean");
    GlobalBridge::SetLua_ArabDisplay(*value);
    return std::monostate{};
  });
  state->SetGlobalFunction("GlobalBridge.Lua_GetSHA256Hash", [](std::vector<LuaValue>& args) -> LuaValue {
    return GlobalBridge::Lua_GetSHA256Hash(TextOf(args, 0));
  });
  BindDialogs(*state);
}
