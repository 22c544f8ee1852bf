#pragma once
// The script layer's platform features: deep link, picture picking and loading, media-store
// indexing, clipboard and sharing, and the recording, broadcasting and messenger surface, which
// this platform does not have (fixed answers, no callbacks). Three receiver objects with pending
// one-shot callbacks take the host's answers for replays, photos and messenger shares; the script
// layer sets them, these operations call, drop and destroy them. Static state for the process.
// Main thread only; the host's answers arrive as messages on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Callback.h"
#include "player/host/HostMessageReceiver.h"

namespace player {
class SceneObject;
class Texture;
}  // namespace player

class PlatformUtilies {
 public:
  static constexpr const char* GAME_REPLAY_OBJ = "game_replay_obj";
  static constexpr const char* GAME_PHOTO_OBJ = "game_photo_obj";
  static constexpr const char* GAME_WX_OBJ = "game_wx_obj";
  // Pictures wider than this are scaled down to it (keeping their aspect) when loaded.
  static constexpr int LOADED_IMAGE_MAX_WIDTH = 1024;

  // Receivers (kept weakly: a receiver destroyed by a scene load is simply gone) and pending
  // callbacks.
  static inline std::weak_ptr<player::SceneObject> gameReplayObj;
  static inline OrvelHot::Callback<std::string> gameReplayCallback;
  static inline std::weak_ptr<player::SceneObject> gamePhotoObj;
  static inline OrvelHot::Callback<std::string> gamePhotoCallback;
  static inline std::weak_ptr<player::SceneObject> gameWxObj;
  static inline OrvelHot::Callback<std::string> gameWXCallback;

  // Host calls; a host error (player::HostError) reaches the caller.
  static std::string GetDeepLinkPath();
  // Opens the host's picture chooser; the chosen path comes later as the message `methodName` to
  // the scene object `objName`.
  static void LaunchImageChooser(const std::string& objName, const std::string& methodName);
  static void ScanAndroidFile(const std::string& path);
  // The emulator queries, logged for the script layer.
  static int IsEmulator();
  static std::string IsEmulator2(const std::string& query);

  // Reads a PNG or JPEG file into a new texture, scaled through the bridge's
  // BilinearScaleTexture to LOADED_IMAGE_MAX_WIDTH when wider. None when the file is missing or
  // empty; any failure is logged ("load image exception ...") and gives none.
  static std::shared_ptr<player::Texture> LoadImageAsTexture(const std::string& filePath);

  // Sends the text as UTF-16BE bytes; nothing for none or "". Text that is not UTF-8, and any
  // host error, is swallowed (nothing is sent for the former).
  static void setClipboardContent(const std::optional<std::string>& content);
  // Sends both texts as UTF-16BE bytes, none for a text that is none or ""; errors as above.
  static void shareContent(const std::optional<std::string>& title,
                           const std::optional<std::string>& content);
  // The UTF-16BE bytes of UTF-8 text, without byte order mark; none when the text is not UTF-8.
  static std::optional<std::vector<std::uint8_t>> Utf16BigEndian(const std::string& text);

  static void StopRecording();
  static void StopBroadcast();
  // Calls the replay callback (which stays).
  static void NotifyReplayState(const std::string& state);
  // Calls the photo callback, then drops it and destroys the photo receiver.
  static void NotifPhotoState(const std::string& state);
  // The same for the messenger share.
  static void WechatShareCallback(const std::string& state);

  static bool IsSupportRecord() { return false; }
  static bool CanBroadcast() { return false; }
  static bool IsBroadcasting() { return false; }
  static bool GetMicphoneEnabled() { return false; }
  static bool GetCameraEnabled() { return false; }
  static void StartRecording(const OrvelHot::Callback<std::string>& /*cb*/) {}
  static void ShowBroadcastView(const OrvelHot::Callback<std::string>& /*cb*/) {}
  static void SaveImageToAlbum(const std::string& /*path*/, const OrvelHot::Callback<std::string>& /*cb*/) {}
  static void shareToWechat(const std::string& /*title*/, const std::string& /*desc*/,
                            const std::string& /*link*/, bool /*timeline*/) {}
  static void sharePictureToWechat(const std::string& /*picturePath*/, const std::string& /*link*/,
                                   bool /*timeline*/, int /*maxQuality*/,
                                   const OrvelHot::Callback<std::string>& /*cb*/) {}
  static void SetMicphoneEnabled(bool /*enabled*/) {}
  static void SetCameraEnabled(bool /*enabled*/) {}
  static void ShowInAppReview(const std::string& /*url*/) {}
  static void NotifyVavEdQuit() {}
  static void SubmitGameDataForVaved(const std::string& /*roleId*/, const std::string& /*roleName*/,
                                     const std::string& /*roleLevel*/, const std::string& /*vipLV*/,
                                     const std::string& /*balance*/, const std::string& /*zoneId*/,
                                     const std::string& /*zoneName*/, const std::string& /*alliname*/,
                                     const std::string& /*createTime*/, const std::string& /*stateTag*/) {}

  // Drops every receiver and callback (tests).
  static void Reset();
};

// The receivers' components: each forwards its one message "ReplayStateCallback" to the matching
// PlatformUtilies operation.
class GameReplayBehavior final : public player::HostMessageReceiver {
 public:
  GameReplayBehavior();
};
class GamePhotoBehavior final : public player::HostMessageReceiver {
 public:
  GamePhotoBehavior();
};
class GameWeChatBehavior final : public player::HostMessageReceiver {
 public:
  GameWeChatBehavior();
};
