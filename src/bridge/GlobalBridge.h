#pragma once
// The one registry through which the script layer lends base code its functions, values and
// managers, once it is loaded. The script layer fills the slots (assigns a function or manager
// slot, calls SetData on a value slot); base code calls the paired accessors, which never fail
// on an empty slot: texts give "", the language and the Lua state 0, the server id -1, objects
// and arrays none, actions nothing. Each accessor reads its slot once per call, and calls a copy
// of what it read, so a callable or manager that replaces its own slot while it runs stays alive.
// Whatever a registered callable or manager throws reaches the accessor's caller unchanged.
//
// Slots are static and public. Nothing in the base empties them again; Clear() is for tests.
// Main thread only: the script layer registers there and every caller runs there. No locks.
//
// Accessor prefixes name the script-layer owner that fills the slot (LocalizationManager_,
// BaseDefine_, ...); the prefix Lua_ marks accessors meant for Lua.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeManagers.h"
#include "bridge/ValueBridge.h"

// The tracking-authorization answer of the platform; written in logs by its name
// (AuthorizationTrackingStatusName).
enum class AuthorizationTrackingStatus { NOT_DETERMINED = 0, RESTRICTED = 1, DENIED = 2, AUTHORIZED = 3 };

// "NOT_DETERMINED", "RESTRICTED", "DENIED", "AUTHORIZED", or the number for any other value.
std::string AuthorizationTrackingStatusName(AuthorizationTrackingStatus status);

class GlobalBridge {
 public:
  // A bind function of the Lua binding: it registers its classes in the given state.
  using LuaBindFunction = std::function<void(lua_State*)>;
  // A bind list; none (no array at all) is not the same as an empty list.
  using LuaBindList = std::optional<std::vector<LuaBindFunction>>;

  // ---- Value slots, with their defaults.
  static inline ValueBridge<bool> ArabDisplay{false};
  static inline ValueBridge<AuthorizationTrackingStatus> AttStatus{AuthorizationTrackingStatus::RESTRICTED};
  static inline ValueBridge<std::string> AFConversionData{std::string()};
  static inline ValueBridge<std::string> AFConversionData2{std::string()};
  static inline ValueBridge<bool> UseConfirm2{true};
  static inline ValueBridge<bool> UsePay2{true};
  static inline ValueBridge<bool> GetSupportFirebase{false};

  static bool Lua_ArabDisplay() { return ArabDisplay.Value(); }
  static void SetLua_ArabDisplay(bool value) { ArabDisplay.SetValue(value); }
  static AuthorizationTrackingStatus BaseDefine_AttStatus() { return AttStatus.Value(); }
  static void SetBaseDefine_AttStatus(AuthorizationTrackingStatus value) { AttStatus.SetValue(value); }
  static std::string BaseDefine_AFConversionData() { return AFConversionData.Value(); }
  static void SetBaseDefine_AFConversionData(std::string value) {
    AFConversionData.SetValue(std::move(value));
  }
  static std::string BaseDefine_AFConversionData2() { return AFConversionData2.Value(); }
  static void SetBaseDefine_AFConversionData2(std::string value) {
    AFConversionData2.SetValue(std::move(value));
  }
  static bool PaymentManager_UseConfirm2() { return UseConfirm2.Value(); }
  static void SetPaymentManager_UseConfirm2(bool value) { UseConfirm2.SetValue(value); }
  static bool PaymentManager_UsePay2() { return UsePay2.Value(); }
  static void SetPaymentManager_UsePay2(bool value) { UsePay2.SetValue(value); }
  static bool FireBaseAnalytics_GetSupportFirebase() { return GetSupportFirebase.Value(); }
  static void SetFireBaseAnalytics_GetSupportFirebase(bool value) { GetSupportFirebase.SetValue(value); }

  // ---- Function slots (empty at start).
  static inline std::function<void(player::Texture&, int, int)> BilinearScaleTexture;
  static inline std::function<std::string(const std::string&)> GetSHA256Hash;
  static inline std::function<std::string(const std::string&)> GetStringFromResource;
  static inline std::function<std::string(const std::string&)> GetString;
  static inline std::function<std::string(const std::string&)> GetString2;
  static inline std::function<int()> GetLanguage;
  static inline std::function<void()> PM_DestroyAll;
  static inline std::function<void()> SNC_DestoryAll;
  static inline std::function<void(const std::string&)> SNC_VKLoginFinish;
  static inline std::function<void()> GMW_DestroyAll;
  static inline std::function<void(const std::string&, const std::string&)> PostAppsFlyerData;
  static inline std::function<std::string()> GetUserId;
  static inline std::function<std::string()> GetVersion;
  static inline std::function<std::string()> GetDeviceId;
  static inline std::function<int()> GetServerId;
  static inline std::function<std::string()> GetFeedUrl;
  static inline std::function<LuaBindList()> GetBindList_Engine;
  static inline std::function<LuaBindList()> GetBindList_Dll;
  static inline std::function<LuaBindList()> GetBindList_Custom;

  static void Lua_BilinearScaleTexture(player::Texture& tex, int newWidth, int newHeight);
  static std::string Lua_GetSHA256Hash(const std::string& data);
  static std::string LocalizationManager_GetStringFromResource(const std::string& name);
  static std::string LocalizationManager_GetString(const std::string& name);
  static std::string LocalizationManager_GetString2(const std::string& name);
  static int LocalizationManager_GetLanguage();
  static void PaymentManager_DestroyAll();
  static void SocialNetworkConnector_DestoryAll();
  static void SocialNetworkConnector_VKLoginFinish(const std::string& id);
  static void GuideManagerWrapper_DestroyAll();
  static void Tracker_PostAppsFlyerData(const std::string& name, const std::string& value);
  static std::string BaseDefine_GetUserId();
  static std::string GameConfig_GetVersion();
  static std::string BaseDefine_GetDeviceId();
  static int BaseDefine_GetServerId();
  static std::string BaseDefine_GetFeedUrl();
  static LuaBindList BindEngine_BindList();
  static LuaBindList BindDll_BindList();
  static LuaBindList BindCustom_BindList();

  // ---- Manager slots (empty at start).
  static inline std::shared_ptr<IBundleManager> BundleManager;
  static inline std::shared_ptr<ICameraManager> CameraManager;
  static inline std::shared_ptr<ILuaManager> LuaManager;
  static inline std::shared_ptr<IResManager> ResManager;
  static inline std::shared_ptr<IShadersCache> ShadersCache;

  static std::shared_ptr<player::EngineAsset> BundleManager_GetAsset(const std::string& name,
                                                                     player::AssetType type);
  static std::shared_ptr<player::ResourceBundle> BundleManager_GetBundle(const std::string& bundle);
  static void BundleManager_UnloadBundle(const std::string& bundle);
  static void BundleManager_UpdateAtlasCount(bool flag, const std::string& atlasName,
                                             player::SceneObject* spriteObj);

  static void CameraManager_AddOverLayCamera(player::Camera* camera);
  // Null while the slot is empty.
  static std::shared_ptr<player::CameraStack> CameraManager_CurrentCamStack();

  // None while the slot is empty.
  static ScriptValue LuaManager_CallMyFuntion(const std::string& functionStr,
                                              const std::vector<ScriptValue>& args);
  static void LuaManager_DestroyLuaState();
  // Null while the slot is empty.
  static lua_State* LuaManager_GetMainStateL();

  static std::shared_ptr<player::Texture> ResManager_GetTexture(const std::string& resName);
  static std::shared_ptr<player::EngineAsset> ResManager_GetAsset(const std::string& name,
                                                                  player::AssetType type);
  static void ResManager_Clear();
  static std::shared_ptr<player::Font> ResManager_PreferredFont();
  static void SetResManager_PreferredFont(std::shared_ptr<player::Font> font);

  // The shader cache's answer; none while the slot is empty.
  static std::shared_ptr<player::Shader> GetShader(const std::string& shaderName,
                                                   const std::string& fallbackShader);
  // The same with the fallback DEFAULT_FALLBACK_SHADER.
  static std::shared_ptr<player::Shader> GetShader(const std::string& shaderName);
  static constexpr const char* DEFAULT_FALLBACK_SHADER = "Mobile/Diffuse";

  // ---- Other operations.
  // Logs "Quit Game" through Logger, then asks the platform to end the application.
  static void QuitGame();
  // Asks the platform to open the URL.
  static void OpenURL(const std::string& url);
  // Counts calls in the stored settings across launches and asks the host for notification
  // permission on the 1st, 11th, 21st ... call. A host error reaches the caller and leaves the
  // counter as it was.
  static void ReqeustNotifaction();
  static inline std::string usNotifactionPermissionRequestKey = "ORVE_USNotifactionPermissionRequestKey";

  // The names of the slots that hold something now (a value slot with a getter or setter), in
  // the order of this header: what the script layer has registered.
  static std::vector<std::string> FilledSlots();

  // Empties every function and manager slot and gives every value slot its default again (tests
  // and the desktop player between runs; the base itself never empties a slot).
  static void Clear();
};
