#pragma once
// The five manager interfaces the script layer implements and lends to base code through
// GlobalBridge: bundles, cameras, the Lua state, resources and shaders. Operations are declared
// in their slot order. The bridge holds each manager by shared ownership, so a manager stays
// alive while a call into it runs even if its slot is replaced meanwhile. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "player/assets/EngineAsset.h"
#include "player/render/Camera.h"

// The native Lua state, opaque here: base code passes it on and never looks inside. The Lua
// binding's own headers complete the type.
struct lua_State;

namespace player {
class Font;
class ResourceBundle;
class SceneObject;
class Shader;
class Texture;
}  // namespace player

// A value handed to or returned from a Lua function: none (nil), a bool, an integer, a number, a
// text or a scene object (not owned; valid for the call).
using ScriptValue =
    std::variant<std::monostate, bool, std::int64_t, double, std::string, player::SceneObject*>;

class IBundleManager {
 public:
  virtual ~IBundleManager() = default;
  // The asset of that name and type, or none.
  virtual std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType type) = 0;
  // The open bundle of that name, or none.
  virtual std::shared_ptr<player::ResourceBundle> GetBundle(const std::string& bundle) = 0;
  virtual void UnloadBundle(const std::string& bundle) = 0;
  // A sprite starts (flag true) or stops (false) using the atlas.
  virtual void UpdateAtlasCount(bool flag, const std::string& atlasName, player::SceneObject* spriteObj) = 0;
  // The same for a sprite known by name; base code has no accessor for it.
  virtual void UpdateAtlasCount(bool flag, const std::string& atlasName, const std::string& spriteName) = 0;
};

class ICameraManager {
 public:
  virtual ~ICameraManager() = default;
  // Adds the camera to the current stack. The stack holds cameras by handle: a camera destroyed
  // while in it drops out.
  virtual void AddOverLayCamera(player::Camera* camera) = 0;
  // The current stack itself (a base camera's overlays, lowest first): a camera removed from it
  // leaves the stack, as the overlay camera component relies on.
  virtual std::shared_ptr<player::CameraStack> CurrentCamStack() = 0;
};

class ILuaManager {
 public:
  virtual ~ILuaManager() = default;
  // Calls the global Lua function `functionStr` with `args`; its result, or none.
  virtual ScriptValue CallMyFuntion(const std::string& functionStr, const std::vector<ScriptValue>& args) = 0;
  virtual void DestroyLuaState() = 0;
  virtual lua_State* GetMainStateL() = 0;
};

class IResManager {
 public:
  virtual ~IResManager() = default;
  virtual std::shared_ptr<player::Texture> GetTexture(const std::string& resName) = 0;
  virtual std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType type) = 0;
  virtual void Clear() = 0;
  virtual std::shared_ptr<player::Font> PreferredFont() = 0;
  virtual void SetPreferredFont(std::shared_ptr<player::Font> font) = 0;
};

class IShadersCache {
 public:
  virtual ~IShadersCache() = default;
  // The shader of that name; `fallbackShader` ("" for none) when the cache has no such shader.
  virtual std::shared_ptr<player::Shader> Get(const std::string& shaderName,
                                              const std::string& fallbackShader) = 0;
};
