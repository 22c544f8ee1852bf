/*
 * Carries calls from base code to whatever the static slots hold, and gives a fixed empty answer
 * while a slot holds nothing. Function slots go through Forward or ForwardAction; a manager slot
 * is copied to a local shared pointer, tested and then called. An empty answer from a filled slot
 * looks the same to the caller as an empty slot. Beside the slots stand direct calls to the player
 * and a stored counter that spaces out the permission request. FilledSlots and Clear name the
 * slots one by one, so a new slot has to be added to both.
 */
#include "bridge/GlobalBridge.h"

#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"
#include "data/util/Logger.h"
#include "player/Application.h"
#include "player/StoredSettings.h"

namespace {

// Reads the slot once and calls what it read; `empty` when the slot holds nothing.
template <class Slot, class Result, class... Args>
Result Forward(const Slot& slot, Result empty, Args&&... args) {
  // Copying a std::function copies its target too, so a callable that changes state held by value
  // changes only this copy: a mutable lambda counting from 0 would start at 0 on each call. State
  // that must last has to be held through a pointer or reference.
  const Slot callable = slot;
  // Calling an empty std::function would throw std::bad_function_call. Result is deduced from
  // `empty`, which is why callers pass std::string() and not a literal.
  if (!callable) return empty;
  return callable(std::forward<Args>(args)...);
}

// The counterpart of Forward for slots without a result. A call made while the slot is empty is
// dropped, not queued for a callable registered later.
template <class Slot, class... Args>
void ForwardAction(const Slot& slot, Args&&... args) {
  const Slot callable = slot;
  if (callable) callable(std::forward<Args>(args)...);
}

}  // namespace

std::string AuthorizationTrackingStatusName(AuthorizationTrackingStatus status) {
  // The switch has no default, so a value outside the four enumerators falls through to the number
  // below: a status cast from 7 gives "7".
  switch (status) {
    case AuthorizationTrackingStatus::NOT_DETERMINED:
      return "NOT_DETERMINED";
    case AuthorizationTrackingStatus::RESTRICTED:
      return "RESTRICTED";
    case AuthorizationTrackingStatus::DENIED:
      return "DENIED";
    case AuthorizationTrackingStatus::AUTHORIZED:
      return "AUTHORIZED";
  }
  return std::to_string(static_cast<int>(status));
}

void GlobalBridge::Lua_BilinearScaleTexture(player::Texture& tex, int newWidth, int newHeight) {
  ForwardAction(BilinearScaleTexture, tex, newWidth, newHeight);
}
std::string GlobalBridge::Lua_GetSHA256Hash(const std::string& data) {
  return Forward(GetSHA256Hash, std::string(), data);
}
std::string GlobalBridge::LocalizationManager_GetStringFromResource(const std::string& name) {
  return Forward(GetStringFromResource, std::string(), name);
}
std::string GlobalBridge::LocalizationManager_GetString(const std::string& name) {
  return Forward(GetString, std::string(), name);
}
std::string GlobalBridge::LocalizationManager_GetString2(const std::string& name) {
  return Forward(GetString2, std::string(), name);
}
// An empty slot and a registered function that returns 0 give the same answer here.
int GlobalBridge::LocalizationManager_GetLanguage() {
  return Forward(GetLanguage, 0);
}
void GlobalBridge::PaymentManager_DestroyAll() {
  ForwardAction(PM_DestroyAll);
}
void GlobalBridge::SocialNetworkConnector_DestoryAll() {
  ForwardAction(SNC_DestoryAll);
}
void GlobalBridge::SocialNetworkConnector_VKLoginFinish(const std::string& id) {
  ForwardAction(SNC_VKLoginFinish, id);
}
void GlobalBridge::GuideManagerWrapper_DestroyAll() {
  ForwardAction(GMW_DestroyAll);
}
void GlobalBridge::Tracker_PostAppsFlyerData(const std::string& name, const std::string& value) {
  ForwardAction(PostAppsFlyerData, name, value);
}
std::string GlobalBridge::BaseDefine_GetUserId() {
  return Forward(GetUserId, std::string());
}
std::string GlobalBridge::GameConfig_GetVersion() {
  return Forward(GetVersion, std::string());
}
std::string GlobalBridge::BaseDefine_GetDeviceId() {
  return Forward(GetDeviceId, std::string());
}
// The empty answer is -1, so a server id of 0 from a registered function stays apart from an empty
// slot.
int GlobalBridge::BaseDefine_GetServerId() {
  return Forward(GetServerId, -1);
}
std::string GlobalBridge::BaseDefine_GetFeedUrl() {
  return Forward(GetFeedUrl, std::string());
}
// LuaBindList() is an optional without a value, so an empty slot gives none and not a list of
// length zero. The caller has to test the optional before it walks the list.
GlobalBridge::LuaBindList GlobalBridge::BindEngine_BindList() {
  return Forward(GetBindList_Engine, LuaBindList());
}
GlobalBridge::LuaBindList GlobalBridge::BindDll_BindList() {
  return Forward(GetBindList_Dll, LuaBindList());
}
GlobalBridge::LuaBindList GlobalBridge::BindCustom_BindList() {
  return Forward(GetBindList_Custom, LuaBindList());
}

std::shared_ptr<player::EngineAsset> GlobalBridge::BundleManager_GetAsset(const std::string& name,
                                                                          player::AssetType type) {
  // The local shared pointer keeps the manager alive until the call returns, even if the slot is
  // reset or refilled meanwhile. Null comes back for an empty slot as well as for a null answer of
  // the manager.
  const auto manager = BundleManager;
  return manager ? manager->GetAsset(name, type) : nullptr;
}
std::shared_ptr<player::ResourceBundle> GlobalBridge::BundleManager_GetBundle(const std::string& bundle) {
  const auto manager = BundleManager;
  return manager ? manager->GetBundle(bundle) : nullptr;
}
void GlobalBridge::BundleManager_UnloadBundle(const std::string& bundle) {
  if (const auto manager = BundleManager) manager->UnloadBundle(bundle);
}
// The sprite pointer is handed on as it came: it is not tested for null here, and the bridge keeps
// no hold on it.
void GlobalBridge::BundleManager_UpdateAtlasCount(bool flag, const std::string& atlasName,
                                                  player::SceneObject* spriteObj) {
  if (const auto manager = BundleManager) manager->UpdateAtlasCount(flag, atlasName, spriteObj);
}

void GlobalBridge::CameraManager_AddOverLayCamera(player::Camera* camera) {
  if (const auto manager = CameraManager) manager->AddOverLayCamera(camera);
}
std::shared_ptr<player::CameraStack> GlobalBridge::CameraManager_CurrentCamStack() {
  const auto manager = CameraManager;
  if (!manager) return nullptr;
  return manager->CurrentCamStack();
}

ScriptValue GlobalBridge::LuaManager_CallMyFuntion(const std::string& functionStr,
                                                   const std::vector<ScriptValue>& args) {
  const auto manager = LuaManager;
  return manager ? manager->CallMyFuntion(functionStr, args) : ScriptValue();
}
// The slot itself is not reset here, so later calls still go to the manager it holds.
void GlobalBridge::LuaManager_DestroyLuaState() {
  if (const auto manager = LuaManager) manager->DestroyLuaState();
}
// The result is a raw pointer and the manager copy is released on return, so holding the result
// keeps neither the manager nor the state alive.
lua_State* GlobalBridge::LuaManager_GetMainStateL() {
  const auto manager = LuaManager;
  return manager ? manager->GetMainStateL() : nullptr;
}

std::shared_ptr<player::Texture> GlobalBridge::ResManager_GetTexture(const std::string& resName) {
  const auto manager = ResManager;
  return manager ? manager->GetTexture(resName) : nullptr;
}
std::shared_ptr<player::EngineAsset> GlobalBridge::ResManager_GetAsset(const std::string& name,
                                                                       player::AssetType type) {
  const auto manager = ResManager;
  return manager ? manager->GetAsset(name, type) : nullptr;
}
void GlobalBridge::ResManager_Clear() {
  if (const auto manager = ResManager) manager->Clear();
}
std::shared_ptr<player::Font> GlobalBridge::ResManager_PreferredFont() {
  const auto manager = ResManager;
  return manager ? manager->PreferredFont() : nullptr;
}
// With no manager in the slot the font is dropped: the by-value pointer is released on return, and
// a manager registered later is not told of it.
void GlobalBridge::SetResManager_PreferredFont(std::shared_ptr<player::Font> font) {
  if (const auto manager = ResManager) manager->SetPreferredFont(std::move(font));
}

// The fallback name is only passed on to the cache. With an empty slot the result is null,
// whatever fallback was given.
std::shared_ptr<player::Shader> GlobalBridge::GetShader(const std::string& shaderName,
                                                        const std::string& fallbackShader) {
  const auto cache = ShadersCache;
  return cache ? cache->Get(shaderName, fallbackShader) : nullptr;
}
std::shared_ptr<player::Shader> GlobalBridge::GetShader(const std::string& shaderName) {
  return GetShader(shaderName, DEFAULT_FALLBACK_SHADER);
}

void GlobalBridge::QuitGame() {
  Logger::Log("Quit Game");
  player::Application::Quit();
}

void GlobalBridge::OpenURL(const std::string& url) {
  player::Application::OpenURL(url);
}

void GlobalBridge::ReqeustNotifaction() {
  // The key is copied first, so the read and the write below use the same entry even if the static
  // key is changed during the host call.
  const std::string key = usNotifactionPermissionRequestKey;
  // C++'s % truncates, so a negative count keeps its sign: -1 gives -1 and is stored as 0.
  const int remainder = player::StoredSettings::GetInt(key, 0) % 10;
  if (remainder == 0) {
    // A host error leaves here, before the counter is written.
    OrvelHot::AndroidApi::ExecutionAndroidApi(OrvelHot::HostClasses::UrevorIzuzov,
                                              OrvelHot::HostMethods::checkNotifactionPermission);
  }
  // Starting from no entry, the first call sees 0, asks and stores 1; the tenth sees 9 and stores
  // 10; the eleventh sees 10 % 10 = 0, asks again and stores 1. When the host call throws, this
  // line is not reached, so the next call sees remainder 0 again and repeats the request.
  player::StoredSettings::SetInt(key, remainder + 1);
  player::StoredSettings::Save();
}

std::vector<std::string> GlobalBridge::FilledSlots() {
  std::vector<std::string> names;
  auto note = [&](const char* name, bool filled) {
    if (filled) names.emplace_back(name);
  };
  // A value slot counts as filled by HasData, not by its value, so one that merely differs from
  // its default is not told apart here.
  note("ArabDisplay", ArabDisplay.HasData());
  note("AttStatus", AttStatus.HasData());
  note("AFConversionData", AFConversionData.HasData());
  note("AFConversionData2", AFConversionData2.HasData());
  note("UseConfirm2", UseConfirm2.HasData());
  note("UsePay2", UsePay2.HasData());
  note("GetSupportFirebase", GetSupportFirebase.HasData());
  // The conversion of std::function to bool is explicit, so passing a slot to the bool parameter
  // needs the cast.
  note("BilinearScaleTexture", static_cast<bool>(BilinearScaleTexture));
  note("GetSHA256Hash", static_cast<bool>(GetSHA256Hash));
  note("GetStringFromResource", static_cast<bool>(GetStringFromResource));
  note("GetString", static_cast<bool>(GetString));
  note("GetString2", static_cast<bool>(GetString2));
  note("GetLanguage", static_cast<bool>(GetLanguage));
  note("PM_DestroyAll", static_cast<bool>(PM_DestroyAll));
  note("SNC_DestoryAll", static_cast<bool>(SNC_DestoryAll));
  note("SNC_VKLoginFinish", static_cast<bool>(SNC_VKLoginFinish));
  note("GMW_DestroyAll", static_cast<bool>(GMW_DestroyAll));
  note("PostAppsFlyerData", static_cast<bool>(PostAppsFlyerData));
  note("GetUserId", static_cast<bool>(GetUserId));
  note("GetVersion", static_cast<bool>(GetVersion));
  note("GetDeviceId", static_cast<bool>(GetDeviceId));
  note("GetServerId", static_cast<bool>(GetServerId));
  note("GetFeedUrl", static_cast<bool>(GetFeedUrl));
  note("GetBindList_Engine", static_cast<bool>(GetBindList_Engine));
  note("GetBindList_Dll", static_cast<bool>(GetBindList_Dll));
  note("GetBindList_Custom", static_cast<bool>(GetBindList_Custom));
  note("BundleManager", BundleManager != nullptr);
  note("CameraManager", CameraManager != nullptr);
  note("LuaManager", LuaManager != nullptr);
  note("ResManager", ResManager != nullptr);
  note("ShadersCache", ShadersCache != nullptr);
  return names;
}

void GlobalBridge::Clear() {
  // Assigning a fresh ValueBridge replaces the whole slot, not just its value. These defaults
  // repeat the initialisers in the header and must be kept equal to them, or a cleared registry
  // would differ from a newly started one.
  ArabDisplay = ValueBridge<bool>(false);
  AttStatus = ValueBridge<AuthorizationTrackingStatus>(AuthorizationTrackingStatus::RESTRICTED);
  AFConversionData = ValueBridge<std::string>(std::string());
  AFConversionData2 = ValueBridge<std::string>(std::string());
  UseConfirm2 = ValueBridge<bool>(true);
  UsePay2 = ValueBridge<bool>(true);
  GetSupportFirebase = ValueBridge<bool>(false);

  BilinearScaleTexture = nullptr;
  GetSHA256Hash = nullptr;
  GetStringFromResource = nullptr;
  GetString = nullptr;
  GetString2 = nullptr;
  GetLanguage = nullptr;
  PM_DestroyAll = nullptr;
  SNC_DestoryAll = nullptr;
  SNC_VKLoginFinish = nullptr;
  GMW_DestroyAll = nullptr;
  PostAppsFlyerData = nullptr;
  GetUserId = nullptr;
  GetVersion = nullptr;
  GetDeviceId = nullptr;
  GetServerId = nullptr;
  GetFeedUrl = nullptr;
  GetBindList_Engine = nullptr;
  GetBindList_Dll = nullptr;
  GetBindList_Custom = nullptr;

  // Resetting a slot that holds the last reference destroys the manager at this point. The
  // function slots and the managers above it are already empty by then, so a destructor that calls
  // back through the bridge gets their empty answers.
  BundleManager.reset();
  CameraManager.reset();
  LuaManager.reset();
  ResManager.reset();
  ShadersCache.reset();
  // Only the name of the key is restored; the count stored under it stays, so the spacing of
  // permission requests carries on after Clear.
  usNotifactionPermissionRequestKey = "ORVE_USNotifactionPermissionRequestKey";
}
