/*
 * Connects the script layer with the host's picture, clipboard, sharing and device features.
 * Requests go out as host calls; texts for the clipboard and for sharing are first turned into
 * UTF-16BE bytes, and a failure there ends in a warning. Answers come back through three receiver
 * components, whose messages run the callbacks held in the static fields. Photo and messenger
 * answers use up their callback and receiver, while the replay callback stays until StopRecording
 * or Reset drops it.
 */
#include "bridge/platform/PlatformUtilies.h"

#include <exception>
#include <filesystem>

#include "bridge/GlobalBridge.h"
#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"
#include "data/util/FileStreams.h"
#include "data/util/Format.h"
#include "player/Application.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/assets/Texture.h"
#include "player/image/ImageDecoder.h"
#include "rtl/Utf8.h"

using OrvelHot::AndroidApi;
using OrvelHot::Format;
using OrvelHot::HostClasses;
using OrvelHot::HostMethods;
using player::EngineLog;

namespace {

// Destroys the receiver's object if it is still alive and empties the reference. An expired
// reference, or an object already marked destroyed, is passed over, so calling this twice does no
// harm.
void DestroyReceiver(std::weak_ptr<player::SceneObject>& receiver) {
  if (auto object = receiver.lock()) {
    if (!object->IsDestroyed()) object->GetEngine().Destroy(object.get());
  }
  receiver.reset();
}

// A pending one-shot answer: called if set, then dropped with its receiver.
void Answer(OrvelHot::Callback<std::string>& callback, std::weak_ptr<player::SceneObject>& receiver,
            const std::string& state) {
  // Taken out first: the callback may set a new pending one.
  OrvelHot::Callback<std::string> pending = std::move(callback);
  // A move alone need not leave the source empty, so the field is cleared explicitly; otherwise a
  // second message could call the old callback again.
  callback = nullptr;
  if (pending) pending(state);
  DestroyReceiver(receiver);
}

}  // namespace

std::string PlatformUtilies::GetDeepLinkPath() {
  return AndroidApi::ExecutionAndroidApi<std::string>(HostClasses::GoogleBridge,
                                                      HostMethods::GetDeepLinkPath);
}

void PlatformUtilies::LaunchImageChooser(const std::string& objName, const std::string& methodName) {
  // The persistent data folder goes along as the third argument, after the object and method that
  // receive the answer.
  AndroidApi::ExecutionAndroidApi(HostClasses::ImageBridge, HostMethods::getLocalImagePath,
                                  {objName, methodName, player::Application::PersistentDataPath()});
}

void PlatformUtilies::ScanAndroidFile(const std::string& path) {
  AndroidApi::ExecutionAndroidApi(HostClasses::ImageBridge, HostMethods::scanFile, {path});
}

int PlatformUtilies::IsEmulator() {
  const int answer = AndroidApi::ExecutionAndroidApi<int>(HostClasses::DeviceBridge, HostMethods::IsEmulator);
  EngineLog::Info(Format("IsEmulator = {0}", answer));
  return answer;
}

std::string PlatformUtilies::IsEmulator2(const std::string& query) {
  std::string answer = AndroidApi::ExecutionAndroidApi<std::string>(HostClasses::DeviceBridge,
                                                                    HostMethods::IsEmulator2, {query});
  EngineLog::Info(Format("IsEmulator2 = {0}", answer));
  return answer;
}

// Passes through four stages: existence check, whole-file read, decoding, and scaling when too
// wide. Each stage that fails gives null, and the numbered log lines show how far a load got.
std::shared_ptr<player::Texture> PlatformUtilies::LoadImageAsTexture(const std::string& filePath) {
  try {
    EngineLog::Info(Format("load image path {0}", filePath));
    std::error_code ec;
    // With the error code argument the check does not throw on a file system error; it answers
    // false, and the load ends as for a missing file.
    if (!std::filesystem::exists(filePath, ec)) return nullptr;
    EngineLog::Info("load image exist");
    const std::vector<std::uint8_t> bytes = OrvelHot::file_streams::ReadAll(filePath);
    if (bytes.empty()) return nullptr;
    EngineLog::Info("load image exist 2");
    auto texture = std::make_shared<player::Texture>(std::filesystem::path(filePath).filename().string());
    // The decoder reports a bad picture through its return value, so this case is logged here and
    // not by the catch below.
    if (player::ImageReadError error = player::ImageDecoder::LoadImage(*texture, bytes)) {
      EngineLog::Info(Format("load image exception {0}", *error));
      return nullptr;
    }
    if (texture->Width() > LOADED_IMAGE_MAX_WIDTH) {
      EngineLog::Info("load image exist 3");
      // Single precision, the height times the new width first; at least one row, however wide.
      const float scaled = static_cast<float>(texture->Height()) *
                           static_cast<float>(LOADED_IMAGE_MAX_WIDTH) / static_cast<float>(texture->Width());
      // The cast drops the fraction: 2048 x 1001 gives 500.5 and so 500 rows, while 4096 x 3 gives
      // 0.75, which would be 0 rows without the lower bound of 1.
      const int height = std::max(1, static_cast<int>(scaled));
      GlobalBridge::Lua_BilinearScaleTexture(*texture, LOADED_IMAGE_MAX_WIDTH, height);
    }
    return texture;
  } catch (...) {
    EngineLog::Info(Format("load image exception {0}", player::ExceptionText(std::current_exception())));
    return nullptr;
  }
}

// Writes each UTF-16 unit as two bytes, high byte first. "A" (U+0041) becomes 00 41; a character
// beyond U+FFFF takes two units and so four bytes, as U+1F600 becomes D8 3D DE 00. Empty text
// gives an empty vector, which differs from the nullopt for invalid input.
std::optional<std::vector<std::uint8_t>> PlatformUtilies::Utf16BigEndian(const std::string& text) {
  const std::optional<std::u16string> units = RTLService::Utf8ToUtf16(text);
  if (!units) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units->size() * 2);
  for (char16_t unit : *units) {
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  }
  return bytes;
}

void PlatformUtilies::setClipboardContent(const std::optional<std::string>& content) {
  if (!content || content->empty()) return;
  try {
    std::optional<std::vector<std::uint8_t>> bytes = Utf16BigEndian(*content);
    if (!bytes) {
      EngineLog::Warning("setClipboardContent: the text is not UTF-8; nothing sent");
      return;
    }
    AndroidApi::ExecutionAndroidApi(HostClasses::Utility, HostMethods::setClipboardContent,
                                    {std::move(*bytes)});
  } catch (...) {
    // Host errors end here, so a caller cannot tell from the return whether the clipboard was set.
    EngineLog::Warning("setClipboardContent: " + player::ExceptionText(std::current_exception()));
  }
}

void PlatformUtilies::shareContent(const std::optional<std::string>& title,
                                   const std::optional<std::string>& content) {
  try {
    player::HostArgs args;
    // Both texts take the same path, title first, because the host receives them by position.
    for (const std::optional<std::string>* text : {&title, &content}) {
      if (!*text || (*text)->empty()) {
        // An empty placeholder keeps the position; skipping the argument would move the content
        // into the title's place.
        args.emplace_back(std::monostate());
        continue;
      }
      std::optional<std::vector<std::uint8_t>> bytes = Utf16BigEndian(**text);
      if (!bytes) {
        EngineLog::Warning("shareContent: a text is not UTF-8; nothing sent");
        // Leaves before the host call, so one invalid text also holds back the valid one.
        return;
      }
      args.emplace_back(std::move(*bytes));
    }
    AndroidApi::ExecutionAndroidApi(HostClasses::Utility, HostMethods::shareContent, args);
  } catch (...) {
    EngineLog::Warning("shareContent: " + player::ExceptionText(std::current_exception()));
  }
}

void PlatformUtilies::StopRecording() {
  // The callback is dropped without being called, so its owner gets no final state.
  gameReplayCallback = nullptr;
  DestroyReceiver(gameReplayObj);
}

void PlatformUtilies::StopBroadcast() {
  StopRecording();
}

void PlatformUtilies::NotifyReplayState(const std::string& state) {
  // The copy keeps the function alive during the call, since a callback that calls StopRecording
  // clears the field.
  const OrvelHot::Callback<std::string> callback = gameReplayCallback;
  if (callback) callback(state);
}

void PlatformUtilies::NotifPhotoState(const std::string& state) {
  Answer(gamePhotoCallback, gamePhotoObj, state);
}

void PlatformUtilies::WechatShareCallback(const std::string& state) {
  Answer(gameWXCallback, gameWxObj, state);
}

void PlatformUtilies::Reset() {
  // Only lets go of the references; unlike DestroyReceiver, it leaves the scene objects themselves
  // alive.
  gameReplayObj.reset();
  gameReplayCallback = nullptr;
  gamePhotoObj.reset();
  gamePhotoCallback = nullptr;
  gameWxObj.reset();
  gameWXCallback = nullptr;
}

GameReplayBehavior::GameReplayBehavior() {
  // The three receivers listen for the same message name, so the object the host addresses decides
  // which callback runs.
  SetHandler("ReplayStateCallback",
             [](const std::string& state) { PlatformUtilies::NotifyReplayState(state); });
}
GamePhotoBehavior::GamePhotoBehavior() {
  SetHandler("ReplayStateCallback",
             [](const std::string& state) { PlatformUtilies::NotifPhotoState(state); });
}
GameWeChatBehavior::GameWeChatBehavior() {
  SetHandler("ReplayStateCallback",
             [](const std::string& state) { PlatformUtilies::WechatShareCallback(state); });
}
