/*
 * Opens the verification page and routes its answer back. OpenVerify makes sure the receiver
 * exists, then gives the host its object and method names. The later message runs the receiver's
 * registered lambda, which goes through OnVerifyResult and RaiseResult to the stored handler.
 */
#include "bridge/platform/JynVerifyBridge.h"

#include <exception>

#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"

// Compares the characters, not the pointers, so the class name in the header and the one in
// HostClasses cannot drift apart unnoticed.
static_assert(std::string_view(JynVerifyBridge::JAVA_BRIDGE_CLASS) == OrvelHot::HostClasses::JYNBridge);

std::function<void(const std::string&)>& JynVerifyBridge::ResultHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

void JynVerifyBridge::SetResultHandler(std::function<void(const std::string&)> handler) {
  ResultHandler() = std::move(handler);
}

void JynVerifyBridge::EnsureReceiver() {
  player::Engine& engine = player::Engine::Current();
  // Looked up by name on each call, so repeated opens share one receiver and a destroyed one is
  // made again.
  if (engine.Find(CALLBACK_OBJ)) return;
  auto object = engine.CreateObject(CALLBACK_OBJ);
  engine.DontDestroyOnLoad(object.get());
  object->AddComponent<JynVerifyCallbackReceiver>();
}

void JynVerifyBridge::OpenVerify(const std::string& verifyUrl) {
  EnsureReceiver();
  player::EngineLog::Info("[JYN] Android -> JYNBridge.openVerify (Java bridge, via Bridge)");
  OrvelHot::AndroidApi::ExecutionAndroidApi(
      JAVA_BRIDGE_CLASS, OrvelHot::HostMethods::openVerify,
      {std::string(), std::string(), verifyUrl, std::string(CALLBACK_OBJ), std::string(CALLBACK_METHOD)});
}

void JynVerifyBridge::RaiseResult(const std::string& json) {
  // Works on a copy, so a handler that replaces or removes itself through SetResultHandler does
  // not destroy the function still running.
  const auto handler = ResultHandler();
  if (!handler) return;
  try {
    handler(json);
  } catch (const std::exception& e) {
    player::EngineLog::Error(std::string("[JYN] resultHandler throw: ") + e.what());
  } catch (...) {
    player::EngineLog::Error("[JYN] resultHandler throw: unknown");
  }
}

JynVerifyCallbackReceiver::JynVerifyCallbackReceiver() {
  SetHandler(JynVerifyBridge::CALLBACK_METHOD, [this](const std::string& json) { OnVerifyResult(json); });
}
