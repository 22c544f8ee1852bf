/*
 * Passes login, logout and debug calls to a Java class and takes the login answer back by name.
 * StartLogin sends the object and handler names along; the constructor registers the handler under
 * that same name, and LoginResult hands the id to the bridge.
 */
#include "bridge/sdk/VKHelper.h"

#include "bridge/GlobalBridge.h"
#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"
#include "player/Engine.h"
#include "player/EngineLog.h"

using OrvelHot::AndroidApi;
using OrvelHot::HostMethods;
using player::EngineLog;

// Two constants hold the class name; the build stops if they differ.
static_assert(std::string_view(VKHelper::_JAVA_CLASS) == OrvelHot::HostClasses::VKBridge);

VKHelper::VKHelper() {
  SetHandler(_CALLBACK_NAME, [this](const std::string& id) { LoginResult(id); });
}

VKHelper::~VKHelper() {
  // Destroying a helper other than the registered one leaves the pointer alone; after the
  // registered one goes, the next Instance() makes a new one.
  if (_instance == this) _instance = nullptr;
}

VKHelper& VKHelper::Instance() {
  EngineLog::Info("VKHelper.Instance 1");
  const bool missing = _instance == nullptr;
  EngineLog::Info("VKHelper.Instance 2");
  if (missing) {
    player::Engine& engine = player::Engine::Current();
    auto object = engine.CreateObject(_OBJ_NAME);
    engine.DontDestroyOnLoad(object.get());
    _instance = object->AddComponent<VKHelper>();
    EngineLog::Info("VKHelper.Instance 3");
  }
  return *_instance;
}

void VKHelper::SetEnableLog(bool value) {
  EngineLog::Info("VKHelper.EnableLog 1");
  // The stored value starts as false, so a first call with false never reaches the host.
  if (value == _enableLog) return;
  EngineLog::Info("VKHelper.EnableLog 2");
  AndroidApi::ExecutionAndroidApi(_JAVA_CLASS, HostMethods::setDebug, {value});
  EngineLog::Info("VKHelper.EnableLog 3");
  // Stored only after the host call returns, so after a throw the same value is tried again.
  _enableLog = value;
  EngineLog::Info("VKHelper.EnableLog 4");
}

void VKHelper::StartLogin(const char* method, const char* step) {
  const std::string prefix = std::string("VKHelper.") + step + " ";
  EngineLog::Info(prefix + "1");
  EngineLog::Info(prefix + "2");
  AndroidApi::ExecutionAndroidApi(_JAVA_CLASS, method, {std::string(_OBJ_NAME), std::string(_CALLBACK_NAME)});
  EngineLog::Info(prefix + "3");
}

void VKHelper::Login() {
  StartLogin(HostMethods::initSDK, "Login");
}

void VKHelper::Login2() {
  // Shares the step name with Login, so the progress lines don't show which variant ran.
  StartLogin(HostMethods::initSDK2, "Login");
}

void VKHelper::Logout() {
  EngineLog::Info("VKHelper.Logout 1");
  EngineLog::Info("VKHelper.Logout 2");
  AndroidApi::ExecutionAndroidApi(_JAVA_CLASS, HostMethods::logout);
  EngineLog::Info("VKHelper.Logout 3");
}

void VKHelper::LoginResult(const std::string& id) {
  EngineLog::Info("VKHelper.LoginResult 1");
  GlobalBridge::SocialNetworkConnector_VKLoginFinish(id);
}
