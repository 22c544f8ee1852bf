/*
 * Serves the C table through which a code image plugs into the base. A setter finds its slot by
 * name, wraps the image's callback and user pointer in a std::function or ValueBridge and stores
 * it in GlobalBridge, where base code calls it later. In the other direction the table gives
 * images textures, bundles and assets as opaque handles. The setters and the loading calls run
 * inside Guarded, which turns an exception into a result code at the C boundary. Picture picking
 * is asynchronous: the request waits in a static until the receiver object's message arrives.
 */
#include "bridge/abi/ScriptBridgeApi.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/GlobalBridge.h"
#include "bridge/platform/BaseDefine_Split.h"
#include "bridge/platform/PlatformUtilies.h"
#include "data/util/Logger.h"
#include "player/Application.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/assets/Texture.h"
#include "player/bundle/ResourceBundle.h"
#include "player/code/CodeImageInterfaces.h"
#include "player/code/CodeImageTableCalls.h"
#include "player/host/HostMessageReceiver.h"
#include "player/image/BilinearScale.h"

// The handles an image holds: one reference each.
struct HybridBundle {
  // Deleting the handle drops this one reference; the bundle itself lives on while anyone else
  // shares it.
  std::shared_ptr<player::ResourceBundle> bundle;
};
// Same ownership as HybridBundle: allocated with new, and freed either by releaseAsset or by
// CBundleManager when a callback returns it.
struct HybridAsset {
  std::shared_ptr<player::EngineAsset> asset;
};

namespace OrvelHot {

namespace {

constexpr player::CodeImageTableCalls kCalls{"hybrid.bridge"};
constexpr int kOk = player::CodeImageTableCalls::kOk;
constexpr int kRefused = player::CodeImageTableCalls::kRefused;

std::string Text(const char* text) {
  return player::CodeImageTableCalls::Text(text);
}

// Gives back the refusal code, so a body can log its reason and leave in one statement.
int Refuse(const std::string& why) {
  return kCalls.Refuse(why);
}

// Takes the raw slot pointer, so call it only after the name has matched a known slot.
void Registered(const char* slot, bool filled) {
  Logger::Log(std::string("hybrid.bridge: slot ") + slot +
              (filled ? " set by the script layer" : " emptied"));
}

// Runs one table function: a C++ exception never reaches the image.
template <class F>
int Guarded(const char* what, F&& body) noexcept {
  // The body must return an int status. Functions that return a handle ignore this status and
  // carry their result in a captured variable instead.
  return kCalls.Guarded(what, std::forward<F>(body));
}

// A texture handle is the Texture's own address under another type, with no wrapper and no
// reference count. Nothing has to be freed, but nothing keeps the texture alive either.
player::Texture* AsTexture(HybridTexture* texture) {
  return reinterpret_cast<player::Texture*>(texture);
}
const player::Texture* AsTexture(const HybridTexture* texture) {
  return reinterpret_cast<const player::Texture*>(texture);
}

// Both helper lambdas write straight into the matched GlobalBridge slot, so an unknown name is
// refused with every slot left as it was.
int SetTextFunction(const char* slot, HybridTextFunction fn, void* user) {
  return Guarded("setTextFunction", [&] {
    const std::string name = Text(slot);
    // The stored callable captures fn and user by value because it outlives this call. Text copies
    // the image's answer at once, so the image may reuse one static buffer for its next answer.
    auto withArgument = [&](std::function<std::string(const std::string&)>& target) {
      target = fn ? std::function<std::string(const std::string&)>(
                        [fn, user](const std::string& arg) { return Text(fn(user, arg.c_str())); })
                  : nullptr;
    };
    // These slots share the C signature of the ones with an argument, so the callback gets NULL
    // for it.
    auto withoutArgument = [&](std::function<std::string()>& target) {
      target = fn ? std::function<std::string()>([fn, user] { return Text(fn(user, nullptr)); }) : nullptr;
    };
    if (name == "GetString")
      withArgument(GlobalBridge::GetString);
    else if (name == "GetString2")
      withArgument(GlobalBridge::GetString2);
    else if (name == "GetStringFromResource")
      withArgument(GlobalBridge::GetStringFromResource);
    else if (name == "GetSHA256Hash")
      withArgument(GlobalBridge::GetSHA256Hash);
    else if (name == "GetUserId")
      withoutArgument(GlobalBridge::GetUserId);
    else if (name == "GetVersion")
      withoutArgument(GlobalBridge::GetVersion);
    else if (name == "GetDeviceId")
      withoutArgument(GlobalBridge::GetDeviceId);
    else if (name == "GetFeedUrl")
      withoutArgument(GlobalBridge::GetFeedUrl);
    else
      return Refuse("no text function slot named \"" + name + "\"");
    Registered(slot, fn != nullptr);
    return kOk;
  });
}

// The callable is built before the name is checked; for an unknown name it is simply dropped. A
// NULL fn leaves it empty, and moving that into the slot empties the slot.
int SetIntFunction(const char* slot, HybridIntFunction fn, void* user) {
  return Guarded("setIntFunction", [&] {
    const std::string name = Text(slot);
    std::function<int()> callable;
    if (fn) callable = [fn, user] { return fn(user); };
    if (name == "GetLanguage")
      GlobalBridge::GetLanguage = std::move(callable);
    else if (name == "GetServerId")
      GlobalBridge::GetServerId = std::move(callable);
    else
      return Refuse("no int function slot named \"" + name + "\"");
    Registered(slot, fn != nullptr);
    return kOk;
  });
}

// One C signature serves actions with no, one or two texts; the unused parameters arrive as NULL.
int SetAction(const char* slot, HybridAction fn, void* user) {
  return Guarded("setAction", [&] {
    const std::string name = Text(slot);
    auto none = [&](std::function<void()>& target) {
      target = fn ? std::function<void()>([fn, user] { fn(user, nullptr, nullptr); }) : nullptr;
    };
    if (name == "PM_DestroyAll")
      none(GlobalBridge::PM_DestroyAll);
    else if (name == "SNC_DestoryAll")
      none(GlobalBridge::SNC_DestoryAll);
    else if (name == "GMW_DestroyAll")
      none(GlobalBridge::GMW_DestroyAll);
    else if (name == "SNC_VKLoginFinish") {
      // The id's characters belong to the caller's string, so the image must copy them if it needs
      // them after the callback returns.
      GlobalBridge::SNC_VKLoginFinish =
          fn ? std::function<void(const std::string&)>(
                   [fn, user](const std::string& id) { fn(user, id.c_str(), nullptr); })
             : nullptr;
    } else if (name == "PostAppsFlyerData") {
      GlobalBridge::PostAppsFlyerData =
          fn ? std::function<void(const std::string&, const std::string&)>(
                   [fn, user](const std::string& n, const std::string& v) { fn(user, n.c_str(), v.c_str()); })
             : nullptr;
    } else {
      return Refuse("no action slot named \"" + name + "\"");
    }
    Registered(slot, fn != nullptr);
    return kOk;
  });
}

// Getter and setter are replaced as a pair: a call that gives only a getter also removes a setter
// given earlier. Both share the same user pointer.
int SetIntValue(const char* slot, HybridIntGetter get, HybridIntSetter set, void* user) {
  return Guarded("setIntValue", [&] {
    const std::string name = Text(slot);
    // Any nonzero answer reads as true, so a getter that returns 2 gives true, while a write of
    // true always sends 1.
    auto asBool = [&](ValueBridge<bool>& target) {
      target.SetData(
          get ? ValueBridge<bool>::Getter([get, user] { return get(user) != 0; }) : nullptr,
          set ? ValueBridge<bool>::Setter([set, user](bool v) { set(user, v ? 1 : 0); }) : nullptr);
    };
    if (name == "ArabDisplay")
      asBool(GlobalBridge::ArabDisplay);
    else if (name == "UseConfirm2")
      asBool(GlobalBridge::UseConfirm2);
    else if (name == "UsePay2")
      asBool(GlobalBridge::UsePay2);
    else if (name == "GetSupportFirebase")
      asBool(GlobalBridge::GetSupportFirebase);
    else if (name == "AttStatus") {
      using Status = AuthorizationTrackingStatus;
      // Travels by its number instead of being squeezed into 0 or 1, so the image must number the
      // states as AuthorizationTrackingStatus does.
      GlobalBridge::AttStatus.SetData(
          get ? ValueBridge<Status>::Getter([get, user] { return static_cast<Status>(get(user)); }) : nullptr,
          set ? ValueBridge<Status>::Setter([set, user](Status v) { set(user, static_cast<int>(v)); })
              : nullptr);
    } else {
      return Refuse("no bool or int value slot named \"" + name + "\"");
    }
    // One callable is enough to count as filled. With only a setter, reads still give the
    // ValueBridge's default.
    Registered(slot, get || set);
    return kOk;
  });
}

int SetTextValue(const char* slot, HybridTextGetter get, HybridTextSetter set, void* user) {
  return Guarded("setTextValue", [&] {
    const std::string name = Text(slot);
    // The target is chosen first so that both text slots share the wrapping below; a refused name
    // returns before the pointer is used.
    ValueBridge<std::string>* target = nullptr;
    if (name == "AFConversionData")
      target = &GlobalBridge::AFConversionData;
    else if (name == "AFConversionData2")
      target = &GlobalBridge::AFConversionData2;
    else
      return Refuse("no text value slot named \"" + name + "\"");
    // The setter lambda owns its string v, so the pointer passed to the image is good until the
    // callback returns and no longer.
    target->SetData(
        get ? ValueBridge<std::string>::Getter([get, user] { return Text(get(user)); }) : nullptr,
        set ? ValueBridge<std::string>::Setter([set, user](std::string v) { set(user, v.c_str()); })
            : nullptr);
    Registered(slot, get || set);
    return kOk;
  });
}

int SetTextureScaler(HybridTextureScaler fn, void* user) {
  return Guarded("setTextureScaler", [&] {
    // The texture is lent by address for the length of the callback; the image changes it in place
    // through the table's texture functions.
    GlobalBridge::BilinearScaleTexture =
        fn ? std::function<void(player::Texture&, int, int)>(
                 [fn, user](player::Texture& texture, int w, int h) {
                   fn(user, reinterpret_cast<HybridTexture*>(&texture), w, h);
                 })
           : nullptr;
    Registered("BilinearScaleTexture", fn != nullptr);
    return kOk;
  });
}

// An image's bundle manager, lent to base code.
class CBundleManager final : public IBundleManager {
 public:
  // The smaller of the two sizes bounds the copy. An image built with a longer struct has its
  // extra fields ignored, and a shorter one is not read past its end. The copied structSize stays
  // the image's own value.
  explicit CBundleManager(const HybridBundleManager& manager) {
    // Only the part the image knows of; later fields stay NULL.
    std::memcpy(&_manager, &manager, std::min<std::size_t>(manager.structSize, sizeof _manager));
  }
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType type) override {
    if (!_manager.getAsset) return nullptr;
    // The callback's result passes ownership, so the handle is deleted here on return. The
    // shared_ptr inside is copied out first, which keeps the asset alive. An image must not
    // release a handle it has returned, or it would be deleted twice.
    std::unique_ptr<HybridAsset> asset(
        _manager.getAsset(_manager.user, name.c_str(), static_cast<int>(type)));
    return asset ? asset->asset : nullptr;
  }
  std::shared_ptr<player::ResourceBundle> GetBundle(const std::string& bundle) override {
    if (!_manager.getBundle) return nullptr;
    // Takes over the returned handle just as GetAsset does; a NULL answer becomes an empty
    // pointer.
    std::unique_ptr<HybridBundle> handle(_manager.getBundle(_manager.user, bundle.c_str()));
    return handle ? handle->bundle : nullptr;
  }
  void UnloadBundle(const std::string& bundle) override {
    if (_manager.unloadBundle) _manager.unloadBundle(_manager.user, bundle.c_str());
  }
  // The image gets the object's name and not the object; a null sprite is passed as an empty text.
  void UpdateAtlasCount(bool flag, const std::string& atlasName, player::SceneObject* spriteObj) override {
    if (_manager.updateAtlasCount)
      _manager.updateAtlasCount(_manager.user, flag ? 1 : 0, atlasName.c_str(),
                                spriteObj ? spriteObj->Name().c_str() : "");
  }
  void UpdateAtlasCount(bool flag, const std::string& atlasName, const std::string& spriteName) override {
    if (_manager.updateAtlasCountByName)
      _manager.updateAtlasCountByName(_manager.user, flag ? 1 : 0, atlasName.c_str(), spriteName.c_str());
  }

 private:
  // The zero initialisation matters: fields beyond a shorter image struct stay NULL, and the
  // methods above test for that before calling.
  HybridBundleManager _manager{};
};

int SetBundleManager(const HybridBundleManager* manager) {
  return Guarded("setBundleManager", [&] {
    if (manager && manager->structSize < sizeof(std::uint32_t) + sizeof(void*))
      return Refuse("setBundleManager: structSize too small");
    // The manager is copied into a new object, so the image's struct may go away after the call,
    // though its user pointer must stay valid.
    GlobalBridge::BundleManager = manager ? std::make_shared<CBundleManager>(*manager) : nullptr;
    Registered("BundleManager", manager != nullptr);
    return kOk;
  });
}

// Size queries have no error code, so a NULL handle reads as 0.
int TextureWidth(const HybridTexture* texture) {
  return texture ? AsTexture(texture)->Width() : 0;
}
int TextureHeight(const HybridTexture* texture) {
  return texture ? AsTexture(texture)->Height() : 0;
}
// Points into the texture's own storage, so fetch it again after textureReallocate or
// bilinearScale, which may replace that storage.
std::uint8_t* TexturePixels(HybridTexture* texture) {
  return texture ? AsTexture(texture)->Pixels().data() : nullptr;
}
int TextureReallocate(HybridTexture* texture, int width, int height) {
  return Guarded("textureReallocate", [&] {
    if (!texture) return Refuse("textureReallocate: no texture");
    AsTexture(texture)->Reallocate(width, height);
    return kOk;
  });
}
// Calls the player's scaler directly and not the BilinearScaleTexture slot, so an image's own
// scaler can fall back on it without calling itself.
int BilinearScale(HybridTexture* texture, int width, int height) {
  return Guarded("bilinearScale", [&] {
    if (!texture) return Refuse("bilinearScale: no texture");
    player::BilinearScaleTexture(*AsTexture(texture), width, height);
    return kOk;
  });
}

// The result is assigned last, so a refusal or an exception at any earlier step leaves it NULL.
HybridBundle* OpenBundle(const char* fileName) {
  HybridBundle* result = nullptr;
  Guarded("openBundle", [&] {
    const std::string name = Text(fileName);
    // A plain name only: an image never reaches outside the persistent data folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
      return Refuse("openBundle: \"" + name + "\" is not a plain file name");
    auto path = std::filesystem::path(player::Application::PersistentDataPath()) / name;
    // Bundles shipped with the app (the script layer's scripts) are read from the package.
    if (!std::filesystem::exists(path))
      path = std::filesystem::path(player::Application::PackageDataPath()) / name;
    auto bundle = player::ResourceBundle::LoadFromFile(path.string());
    if (!bundle) return Refuse("openBundle: " + name + " is not a bundle");
    // The new handle belongs to the image until releaseBundle, or until a getBundle callback
    // returns it to CBundleManager.
    result = new HybridBundle{std::move(bundle)};
    return kOk;
  });
  return result;
}

HybridAsset* BundleLoadAsset(HybridBundle* bundle, const char* name) {
  HybridAsset* result = nullptr;
  Guarded("bundleLoadAsset", [&] {
    if (!bundle || !bundle->bundle) return Refuse("bundleLoadAsset: no bundle");
    auto asset = bundle->bundle->LoadAsset(Text(name));
    // An asset that is not found gives NULL without going through Refuse, so no reason is passed
    // along here.
    if (!asset) return kRefused;
    // Bundle assets are immutable through their own interface; the cast only fits the shared
    // engine-asset type.
    result = new HybridAsset{std::const_pointer_cast<player::BundleAsset>(asset)};
    return kOk;
  });
  return result;
}

// Accepts NULL, since deleting a null pointer does nothing.
void ReleaseBundle(HybridBundle* bundle) {
  delete bundle;
}
void ReleaseAsset(HybridAsset* asset) {
  delete asset;
}

struct PendingPick {
  HybridImagePicked done = nullptr;
  void* user = nullptr;
};
// There is room for one request only: a new pick overwrites one that is still waiting.
PendingPick& Pending() {
  static PendingPick pending;
  return pending;
}

// The request is copied and cleared before the callback runs, so the callback may start another
// pick without losing it. A second message for the same pick finds no callback and is ignored.
void AnswerPick(const std::string& path) {
  const PendingPick pick = Pending();
  Pending() = {};
  if (!pick.done) return;
  // Loaded only to measure it; the texture is let go when this function ends. An empty path skips
  // loading and reports 0 x 0.
  const auto texture = path.empty() ? nullptr : PlatformUtilies::LoadImageAsTexture(path);
  pick.done(pick.user, path.c_str(), texture ? texture->Width() : 0, texture ? texture->Height() : 0);
}

void PickImage(HybridImagePicked done, void* user) {
  Guarded("pickImage", [&] {
    player::Engine& engine = player::Engine::Current();
    // The receiver is created on the first pick and then reused; keeping it across scene loads
    // lets an answer arrive after a scene change.
    if (!engine.Find(ScriptBridgeApi::PICKER_OBJ)) {
      auto object = engine.CreateObject(ScriptBridgeApi::PICKER_OBJ);
      engine.DontDestroyOnLoad(object.get());
      object->AddComponent<player::HostMessageReceiver>()->SetHandler(ScriptBridgeApi::PICKER_METHOD,
                                                                      AnswerPick);
    }
    // Stored before the chooser is launched, so an answer finds its request however early it
    // comes.
    Pending() = {done, user};
    try {
      PlatformUtilies::LaunchImageChooser(ScriptBridgeApi::PICKER_OBJ, ScriptBridgeApi::PICKER_METHOD);
    } catch (...) {
      // No chooser: the image still gets its answer, in a later frame like a real one.
      player::EngineLog::Warning("pickImage: " + player::ExceptionText(std::current_exception()));
      // Posting keeps the promise that done never runs inside pickImage itself; the image then
      // receives an empty path and 0 x 0.
      engine.MainThread().Post([] { AnswerPick(""); });
    }
    return kOk;
  });
}

void QuitGame() {
  Guarded("quitGame", [] {
    GlobalBridge::QuitGame();
    return kOk;
  });
}

void OpenUrl(const char* url) {
  Guarded("openUrl", [&] {
    GlobalBridge::OpenURL(Text(url));
    return kOk;
  });
}

void RefreshAttStatus() {
  Guarded("refreshAttStatus", [] {
    BaseDefine_Split::RefreshAttStatus();
    return kOk;
  });
}

// Hands out the characters without a copy, so Application has to keep that string in place and
// unchanged for as long as images run.
const char* PersistentDataPath() {
  return player::Application::PersistentDataPath().c_str();
}

// Filled by position, so the order must match HybridBridgeApi exactly. Neighbours of one type,
// such as TextureWidth and TextureHeight, would swap without a compile error. Add new entries at
// the end of both.
const HybridBridgeApi kTable = {
    HYBRID_BRIDGE_API_VERSION,
    sizeof(HybridBridgeApi),
    SetTextFunction,
    SetIntFunction,
    SetAction,
    SetIntValue,
    SetTextValue,
    SetTextureScaler,
    SetBundleManager,
    TextureWidth,
    TextureHeight,
    TexturePixels,
    TextureReallocate,
    BilinearScale,
    OpenBundle,
    BundleLoadAsset,
    ReleaseBundle,
    ReleaseAsset,
    PickImage,
    QuitGame,
    OpenUrl,
    RefreshAttStatus,
    PersistentDataPath,
};

}  // namespace

const HybridBridgeApi& ScriptBridgeApi::Table() {
  return kTable;
}

// Registers the table's address and not a copy; that holds because kTable is a constant with
// static storage.
void ScriptBridgeApi::Register() {
  player::CodeImageInterfaces::Register(HYBRID_BRIDGE_INTERFACE, &kTable);
}

}  // namespace OrvelHot
