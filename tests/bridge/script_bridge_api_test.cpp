// The bridge's C table for code images, driven as an image drives it: slots filled by name from
// C callbacks (texts copied, NULL for "", NULL callbacks emptying), refusals for unknown names
// and other kinds, the texture scaler with its handle, a C bundle manager lending bundle assets,
// picture picking answered a frame later, and the list of filled slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/BridgeWorld.h"
#include "bridge/DesktopHost.h"
#include "bridge/abi/ScriptBridgeApi.h"
#include "player/assets/Texture.h"
#include "player/bundle/BundleAsset.h"
#include "player/bundle/ResourceBundle.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/code/CodeImageInterfaces.h"
#include "support/PictureFiles.h"

using OrvelHot::ScriptBridgeApi;

namespace {

// Plays the part of a code image: registers plain C callbacks through the function table, then
// calls the base side's registry and checks that the calls come back to those callbacks.
// Captureless lambdas stand in for C functions, so the state they share with a test is static or
// arrives through the user pointer. Textures, bundles and assets cross the table as opaque
// handles, and the image releases the ones it opened. Each fixture test has its own world for
// folders, log and frames.
const HybridBridgeApi& Api() {
  return ScriptBridgeApi::Table();
}

struct ScriptBridgeApiTest : ::testing::Test {
  bridgetest::BridgeWorld world;
};

// What a C image keeps: a static buffer for the texts it returns.
char g_buffer[64];
// The user pointer given at registration comes back with each call; here it is the prefix, so "de"
// and "ok" give "de:ok". The buffer is overwritten by the next call, so a result is good only
// until then.
const char* Greeting(void* user, const char* name) {
  if (!name) return nullptr;
  std::snprintf(g_buffer, sizeof g_buffer, "%s:%s", static_cast<const char*>(user), name);
  return g_buffer;
}
const char* Version(void*, const char*) {
  return "2.0.1";
}
int Seven(void*) {
  return 7;
}

TEST_F(ScriptBridgeApiTest, SlotsAreFilledByNameAndRefusedForUnknownNamesOrKinds) {
  // Version and size let both sides notice a differing header before any of the function pointers
  // is used.
  ASSERT_EQ(Api().version, HYBRID_BRIDGE_API_VERSION);
  ASSERT_EQ(Api().structSize, sizeof(HybridBridgeApi));
  // An array rather than a literal, since the user pointer is not const. The slot keeps only the
  // pointer, so the array has to live as long as the slot may be called.
  char tag[] = "de";
  EXPECT_EQ(Api().setTextFunction("GetString", Greeting, tag), 0);
  EXPECT_EQ(Api().setTextFunction("GetVersion", Version, nullptr), 0);
  EXPECT_EQ(Api().setIntFunction("GetServerId", Seven, nullptr), 0);
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("ok"), "de:ok");
  EXPECT_EQ(GlobalBridge::GameConfig_GetVersion(), "2.0.1");
  EXPECT_EQ(GlobalBridge::BaseDefine_GetServerId(), 7);
  // The text was copied: the image may reuse its buffer at once.
  const std::string first = GlobalBridge::LocalizationManager_GetString("a");
  // Overwrites the image's buffer with "de:b", which a kept pointer would now show.
  GlobalBridge::LocalizationManager_GetString("b");
  EXPECT_EQ(first, "de:a");

  EXPECT_EQ(Api().setTextFunction("NoSuchSlot", Version, nullptr), -1);
  EXPECT_EQ(Api().setTextFunction("GetLanguage", Version, nullptr), -1);  // an int slot
  EXPECT_EQ(Api().setTextFunction(nullptr, Version, nullptr), -1);
  // Each refusal writes one line: for the unknown name, the int slot and the NULL name.
  EXPECT_EQ(world.LogLines("hybrid.bridge: no text function slot").size(), 3u);

  EXPECT_EQ(Api().setTextFunction("GetVersion", nullptr, nullptr), 0);  // emptied again
  EXPECT_EQ(GlobalBridge::GameConfig_GetVersion(), "");
}

TEST_F(ScriptBridgeApiTest, ValueSlotsAndActionsReachTheImagesStorage) {
  // Static because a lambda that captures nothing, the only kind that converts to a C function
  // pointer, can still use static variables.
  static int support = 1;
  static int status = 3;
  static std::string conversion;
  static std::vector<std::string> actions;
  EXPECT_EQ(Api().setIntValue(
                "GetSupportFirebase", [](void*) { return support; }, nullptr, nullptr),
            0);
  // The enum crosses the table as an int: 3 reads as AUTHORIZED, and writing DENIED stores 2.
  EXPECT_EQ(Api().setIntValue(
                "AttStatus", [](void*) { return status; }, [](void*, int v) { status = v; }, nullptr),
            0);
  EXPECT_EQ(Api().setTextValue(
                "AFConversionData", nullptr, [](void*, const char* v) { conversion = v; }, nullptr),
            0);
  EXPECT_EQ(
      Api().setAction(
          "SNC_VKLoginFinish", [](void*, const char* a, const char*) { actions.emplace_back(a); }, nullptr),
      0);
  // Action callbacks have two text parameters, and an action without arguments passes NULL for
  // both, which is recorded as "none".
  EXPECT_EQ(Api().setAction(
                "PM_DestroyAll",
                [](void*, const char* a, const char* b) { actions.emplace_back(a || b ? "args" : "none"); },
                nullptr),
            0);
  EXPECT_TRUE(GlobalBridge::FireBaseAnalytics_GetSupportFirebase());
  EXPECT_EQ(GlobalBridge::BaseDefine_AttStatus(), AuthorizationTrackingStatus::AUTHORIZED);
  GlobalBridge::SetBaseDefine_AttStatus(AuthorizationTrackingStatus::DENIED);
  EXPECT_EQ(status, 2);
  GlobalBridge::SetBaseDefine_AFConversionData("media");
  EXPECT_EQ(conversion, "media");
  GlobalBridge::SocialNetworkConnector_VKLoginFinish("vk-1");
  GlobalBridge::PaymentManager_DestroyAll();
  EXPECT_EQ(actions, (std::vector<std::string>{"vk-1", "none"}));
  EXPECT_EQ(Api().setIntValue("AFConversionData", nullptr, nullptr, nullptr), -1);  // a text slot

  // The order is the registry's own and not that of registration: GetSupportFirebase was filled
  // first but comes third.
  EXPECT_EQ(GlobalBridge::FilledSlots(),
            (std::vector<std::string>{"AttStatus", "AFConversionData", "GetSupportFirebase", "PM_DestroyAll",
                                      "SNC_VKLoginFinish"}));
}

TEST_F(ScriptBridgeApiTest, TheImagesScalerWorksOnTheTextureHandle) {
  static std::vector<int> seen;
  // Static contents outlive the test, so a repeated run in the same process must start empty.
  seen.clear();
  EXPECT_EQ(Api().setTextureScaler(
                [](void*, HybridTexture* texture, int w, int h) {
                  // The sizes are read before scaling, which gives 40 and 20, followed by the
                  // requested 10 and 5.
                  seen = {Api().textureWidth(texture), Api().textureHeight(texture), w, h};
                  Api().bilinearScale(texture, w, h);
                  // The pixel pointer is fetched after scaling, as one taken earlier would belong
                  // to the 40 x 20 picture.
                  Api().texturePixels(texture)[0] = 9;
                },
                nullptr),
            0);
  player::Texture texture("t", 40, 20);
  GlobalBridge::Lua_BilinearScaleTexture(texture, 10, 5);
  EXPECT_EQ(seen, (std::vector<int>{40, 20, 10, 5}));
  EXPECT_EQ(texture.Width(), 10);
  EXPECT_EQ(texture.Pixels()[0], 9);
  // The handle is the texture's own address under another type. A width of 0 is refused with -1
  // and the texture keeps its size.
  EXPECT_EQ(Api().textureReallocate(reinterpret_cast<HybridTexture*>(&texture), 0, 3), -1);
  EXPECT_EQ(texture.Width(), 10);
}

TEST_F(ScriptBridgeApiTest, ACBundleManagerLendsBundleAssetsToBaseCode) {
  player::ResourceBundleWriter()
      .AddTextAsset("lua2/main.lua", "print(1)")
      .WriteToFile((world.persistent / "scripts.orvbundle").string());
  static HybridBundle* opened = nullptr;
  static std::vector<std::string> unloads;
  // Zeroed first, so a callback that is not set would be NULL rather than garbage.
  HybridBundleManager manager{};
  manager.structSize = sizeof manager;
  manager.getBundle = [](void*, const char* name) -> HybridBundle* { return Api().openBundle(name); };
  // The bundle is opened on the first request and kept in the static pointer, so later requests
  // reuse one handle.
  manager.getAsset = [](void*, const char* name, int) -> HybridAsset* {
    if (!opened) opened = Api().openBundle("scripts.orvbundle");
    return Api().bundleLoadAsset(opened, name);
  };
  manager.unloadBundle = [](void*, const char* name) { unloads.emplace_back(name); };
  ASSERT_EQ(Api().setBundleManager(&manager), 0);
  manager.getAsset = nullptr;  // the bridge keeps its own copy

  auto asset = GlobalBridge::BundleManager_GetAsset("lua2/main.lua", player::AssetType::TextAsset);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->Type(), player::AssetType::TextAsset);
  EXPECT_EQ(std::dynamic_pointer_cast<player::TextAsset>(asset)->Text(), "print(1)");
  // The NULL that the image's callback returns for an unknown name reaches base code as a null
  // pointer.
  EXPECT_EQ(GlobalBridge::BundleManager_GetAsset("missing", player::AssetType::TextAsset), nullptr);
  auto bundle = GlobalBridge::BundleManager_GetBundle("scripts.orvbundle");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"lua2/main.lua"});
  GlobalBridge::BundleManager_UnloadBundle("scripts.orvbundle");
  EXPECT_EQ(unloads, std::vector<std::string>{"scripts.orvbundle"});
  // The image opened this handle, so the image releases it; clearing the pointer keeps a later run
  // from using a released bundle.
  Api().releaseBundle(opened);
  opened = nullptr;

  // Plain names only.
  for (const char* name : {"../settings.json", "/etc/passwd", "a/b", "..", ""}) {
    EXPECT_EQ(Api().openBundle(name), nullptr) << name;
  }
  // A NULL manager empties the slot instead of being refused.
  EXPECT_EQ(Api().setBundleManager(nullptr), 0);
  EXPECT_EQ(GlobalBridge::BundleManager, nullptr);
}

TEST_F(ScriptBridgeApiTest, OpenBundleTakesThePersistentFolderFirstThenTheAppPackage) {
  std::filesystem::create_directories(world.folder.Path() / "package");
  player::ResourceBundleWriter()
      .AddTextAsset("lua2/where.lua", "package")
      .WriteToFile((world.folder.Path() / "package" / "shipped.orvbundle").string());
  // The three answers tell the outcomes apart: the bundle has the entry, a bundle opened without
  // it, or none opened.
  auto textIn = [](const char* name) {
    HybridBundle* bundle = Api().openBundle(name);
    if (!bundle) return std::string("none");
    HybridAsset* asset = Api().bundleLoadAsset(bundle, "lua2/where.lua");
    std::string text = asset ? "found" : "no asset";
    // This also runs with a NULL asset, when the bundle lacks the entry, so the release has to
    // accept NULL.
    Api().releaseAsset(asset);
    Api().releaseBundle(bundle);
    return text;
  };
  EXPECT_EQ(textIn("shipped.orvbundle"), "found");
  player::ResourceBundleWriter()
      .AddTextAsset("lua2/other.lua", "persistent")
      .WriteToFile((world.persistent / "shipped.orvbundle").string());
  // The persistent bundle has the same file name but not this entry. "no asset" therefore shows
  // that it replaces the shipped bundle whole, with no search of the package for single entries.
  EXPECT_EQ(textIn("shipped.orvbundle"), "no asset");
  EXPECT_EQ(textIn("absent.orvbundle"), "none");
}

TEST_F(ScriptBridgeApiTest, APickedPictureIsAnsweredALaterFrameWithItsSize) {
  OrvelHot::RegisterDesktopHost();
  const std::string path = (world.persistent / "photo.png").string();
  testsupport::WriteFileBytes(path, testsupport::EncodePng(testsupport::GradientPixels(30, 12), 30, 12));
  OrvelHot::SetDesktopPickedImage(path);
  static std::vector<std::string> answers;
  answers.clear();
  auto done = [](void*, const char* p, int w, int h) {
    answers.push_back(std::string(p) + " " + std::to_string(w) + "x" + std::to_string(h));
  };
  Api().pickImage(done, nullptr);
  // The callback must not run inside pickImage itself; the answer comes only once frames are run.
  EXPECT_TRUE(answers.empty());
  world.engine.RunFrames(2);
  EXPECT_EQ(answers, std::vector<std::string>{path + " 30x12"});

  // Nothing configured: the desktop chooser is cancelled; without a host class at all the image
  // still hears back. Both answer nothing.
  OrvelHot::SetDesktopPickedImage(std::nullopt);
  Api().pickImage(done, nullptr);
  world.engine.RunFrames(2);
  player::HostBridge::Reset();
  Api().pickImage(done, nullptr);
  world.engine.RunFrames(2);
  // A pick that yields nothing passes an empty text and not NULL, which std::string(p) needs, so
  // the entry starts with a space before 0x0.
  EXPECT_EQ(answers, (std::vector<std::string>{path + " 30x12", " 0x0", " 0x0"}));
}

TEST_F(ScriptBridgeApiTest, TheAttRefreshIsReachableFromAnImage) {
  static int status = 3;
  // The refresh goes through the image's own setter: the status starts at 3 and ends at 1, the
  // number for RESTRICTED.
  Api().setIntValue(
      "AttStatus", [](void*) { return status; }, [](void*, int v) { status = v; }, nullptr);
  Api().refreshAttStatus();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(world.LogLines("BaseDefine.AttStatus"),
            std::vector<std::string>{"BaseDefine.AttStatus = RESTRICTED"});
}

TEST(ScriptBridgeRegistrationTest, RegisteringPutsTheTableUnderItsName) {
  OrvelHot::ScriptBridgeApi::Register();
  // Comparing addresses shows that images get the one shared table and not a copy.
  EXPECT_EQ(player::CodeImageInterfaces::Find(HYBRID_BRIDGE_INTERFACE), &ScriptBridgeApi::Table());
}

}  // namespace
