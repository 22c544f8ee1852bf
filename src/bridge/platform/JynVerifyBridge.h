#pragma once
// The partner verification page: opened through the host, its result comes back as the message
// "OnVerifyResult" with one JSON text to the receiver object "JynVerifyCallbackReceiver", made on
// first use and kept across scene loads, which hands it to the result handler unchanged. What the
// handler throws is logged, never passed back to the host's message. Static state for the
// process; main thread only.
#include <functional>
#include <string>

#include "player/host/HostMessageReceiver.h"

class JynVerifyBridge {
 public:
  static constexpr const char* CALLBACK_OBJ = "JynVerifyCallbackReceiver";
  static constexpr const char* CALLBACK_METHOD = "OnVerifyResult";
  static constexpr const char* JAVA_BRIDGE_CLASS = "dir.uvovuravar.jyn.JYNBridge";

  // Replaces the handler (an empty one removes it).
  static void SetResultHandler(std::function<void(const std::string&)> handler);
  static bool IsAvailable() { return true; }
  // Makes the receiver object unless one of that name exists.
  static void EnsureReceiver();
  // A host error (player::HostError) reaches the caller.
  static void OpenVerify(const std::string& verifyUrl);
  static void CloseVerify() {}
  // Hands the JSON text to the handler, if any; its errors are logged as
  // "[JYN] resultHandler throw: " and the message ("unknown" when it has none).
  static void RaiseResult(const std::string& json);

 private:
  static std::function<void(const std::string&)>& ResultHandler();
};

class JynVerifyCallbackReceiver final : public player::HostMessageReceiver {
 public:
  JynVerifyCallbackReceiver();
  void OnVerifyResult(const std::string& json) { JynVerifyBridge::RaiseResult(json); }
};
