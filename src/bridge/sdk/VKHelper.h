#pragma once
// The social login through the host class "vk.VKBridge": start (two variants), log out, the
// login SDK's debug switch, and the host's answer "LoginResult" to the object "VKHelper", which
// goes on to the bridge's login-finish slot. Each step writes fixed progress lines to the engine
// log, in this order:
//   Instance:    "VKHelper.Instance 1" on entry, "VKHelper.Instance 2" once it has looked for the
//                instance, "VKHelper.Instance 3" after making one;
//   EnableLog:   "VKHelper.EnableLog 1" on entry (the only line when the value is unchanged),
//                "2" before the host call, "3" after it, "4" once the value is stored;
//   Login(2), Logout: "... 1" on entry, "... 2" before the host call, "... 3" after it;
//   LoginResult: "VKHelper.LoginResult 1" before the id is passed on.
// A host error reaches the caller (EnableLog then stores nothing). The object survives scene
// loads; main thread only, the host's answer arrives as a message on the main thread.
#include <string>

#include "player/host/HostMessageReceiver.h"

class VKHelper final : public player::HostMessageReceiver {
 public:
  static constexpr const char* _OBJ_NAME = "VKHelper";
  static constexpr const char* _JAVA_CLASS = "dir.uvovuravar.vk.VKBridge";
  static constexpr const char* _CALLBACK_NAME = "LoginResult";

  VKHelper();
  ~VKHelper() override;

  // The one helper; made on its own object, kept across scene loads, on first use.
  static VKHelper& Instance();

  // Calls the host's "setDebug" only when the value changes.
  void SetEnableLog(bool value);
  void Login();
  void Login2();
  void Logout();
  void LoginResult(const std::string& id);

  // Whether an instance exists now (tests).
  static bool HasInstance() { return _instance != nullptr; }

 private:
  void StartLogin(const char* method, const char* step);

  static inline VKHelper* _instance = nullptr;
  // Kept as the script layer knows them; nothing reads them.
  [[maybe_unused]] bool _needInit = true;
  bool _enableLog = false;
  [[maybe_unused]] bool isReturnToken = false;
};
