// The bridge registry: fixed defaults while a slot is empty, value slots that keep nothing of
// their own, callables and managers reached once per call (and kept alive while they run), the
// notification counter, and the raw little-endian writes of the Lua byte buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BytesHelper.h"
#include "bridge/Callback.h"
#include "bridge/GlobalBridge.h"
#include "bridge/HostClasses.h"
#include "data/util/Logger.h"
#include "player/Application.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "player/assets/Texture.h"
#include "player/host/HostBridge.h"
#include "player/render/Shader.h"
#include "support/TempFolder.h"

using player::HostBridge;
using player::HostValue;
using player::StoredSettings;

namespace {

// Drives the static bridge registry through its accessors, with slots empty, filled by lambdas or
// small fake managers, and emptied again; the byte writer and the callback type are tested on
// their own. A test fills a slot by assignment or SetData and then reads it through the matching
// accessor. The registry, the host bridge, the stored settings and the log echo are shared by the
// whole process, so the fixture puts them back around each test. Many lambdas capture locals of a
// test by reference, so their slots must not be called once that test body has ended.
struct GlobalBridgeTest : ::testing::Test {
  void SetUp() override {
    GlobalBridge::Clear();
    HostBridge::Reset();
    player::EngineLog::SetEcho(false);
  }
  void TearDown() override {
    GlobalBridge::Clear();
    HostBridge::Reset();
    // The notification test leaves its last opening of the store to this call, and a test that
    // stops early is covered too.
    StoredSettings::Close();
    player::EngineLog::SetEcho(true);
  }
};

// The defaults are not simply zero values: the server id is -1 while the language is 0, and the
// two payment switches are true while Firebase support and Arabic display are false.
TEST_F(GlobalBridgeTest, EveryAccessorGivesItsFixedDefaultBeforeRegistration) {
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("gentle_tips"), "");
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetString2("any"), "");
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetStringFromResource("any"), "");
  EXPECT_EQ(GlobalBridge::Lua_GetSHA256Hash("abc"), "");
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetLanguage(), 0);
  EXPECT_EQ(GlobalBridge::BaseDefine_GetServerId(), -1);
  EXPECT_EQ(GlobalBridge::BaseDefine_GetUserId(), "");
  EXPECT_EQ(GlobalBridge::BaseDefine_GetDeviceId(), "");
  EXPECT_EQ(GlobalBridge::GameConfig_GetVersion(), "");
  EXPECT_EQ(GlobalBridge::BaseDefine_GetFeedUrl(), "");
  // A missing bind list is no value at all rather than an empty list, so a caller can tell an
  // unfilled slot from one that binds nothing.
  EXPECT_FALSE(GlobalBridge::BindEngine_BindList().has_value());
  EXPECT_FALSE(GlobalBridge::BindDll_BindList().has_value());
  EXPECT_FALSE(GlobalBridge::BindCustom_BindList().has_value());
  // Actions do nothing (and do not throw).
  GlobalBridge::PaymentManager_DestroyAll();
  GlobalBridge::SocialNetworkConnector_DestoryAll();
  GlobalBridge::GuideManagerWrapper_DestroyAll();
  GlobalBridge::SocialNetworkConnector_VKLoginFinish("id");
  GlobalBridge::Tracker_PostAppsFlyerData("n", "v");
  // Without a scaler the request for 2 by 1 must leave the texture alone, so the width stays 4.
  player::Texture texture("t", 4, 2);
  GlobalBridge::Lua_BilinearScaleTexture(texture, 2, 1);
  EXPECT_EQ(texture.Width(), 4);

  EXPECT_FALSE(GlobalBridge::Lua_ArabDisplay());
  EXPECT_EQ(GlobalBridge::BaseDefine_AttStatus(), AuthorizationTrackingStatus::RESTRICTED);
  EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData(), "");
  EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData2(), "");
  EXPECT_TRUE(GlobalBridge::PaymentManager_UseConfirm2());
  EXPECT_TRUE(GlobalBridge::PaymentManager_UsePay2());
  EXPECT_FALSE(GlobalBridge::FireBaseAnalytics_GetSupportFirebase());

  // With no manager registered, calls that return a pointer answer null and the others do nothing,
  // even when they are handed a null argument.
  EXPECT_EQ(GlobalBridge::BundleManager_GetAsset("MessageBox", player::AssetType::ObjectTemplate), nullptr);
  EXPECT_EQ(GlobalBridge::BundleManager_GetBundle("lua"), nullptr);
  GlobalBridge::BundleManager_UnloadBundle("lua");
  GlobalBridge::BundleManager_UpdateAtlasCount(true, "atlas", nullptr);
  GlobalBridge::CameraManager_AddOverLayCamera(nullptr);
  EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), nullptr);
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(GlobalBridge::LuaManager_CallMyFuntion("PreClickButton", {})));
  GlobalBridge::LuaManager_DestroyLuaState();
  EXPECT_EQ(GlobalBridge::LuaManager_GetMainStateL(), nullptr);
  EXPECT_EQ(GlobalBridge::ResManager_GetTexture("EmojiAtlas.png"), nullptr);
  EXPECT_EQ(GlobalBridge::ResManager_GetAsset("Bloom.mat", player::AssetType::Material), nullptr);
  GlobalBridge::ResManager_Clear();
  EXPECT_EQ(GlobalBridge::ResManager_PreferredFont(), nullptr);
  GlobalBridge::SetResManager_PreferredFont(nullptr);
  EXPECT_EQ(GlobalBridge::GetShader("UI/Default"), nullptr);
  EXPECT_EQ(GlobalBridge::usNotifactionPermissionRequestKey, "ORVE_USNotifactionPermissionRequestKey");
}

TEST_F(GlobalBridgeTest, AValueSlotKeepsNothingOfItsOwn) {
  // A write before SetData is dropped.
  GlobalBridge::SetLua_ArabDisplay(true);
  EXPECT_FALSE(GlobalBridge::Lua_ArabDisplay());

  // A getter without a setter: reads come from the getter, writes are dropped.
  bool stored = true;
  GlobalBridge::ArabDisplay.SetData([&] { return stored; }, nullptr);
  GlobalBridge::SetLua_ArabDisplay(false);
  // The dropped write asked for false, so a value still true shows that neither the slot nor the
  // variable took it.
  EXPECT_TRUE(stored);
  EXPECT_TRUE(GlobalBridge::Lua_ArabDisplay());

  // Both: the script layer's storage is the value.
  GlobalBridge::AttStatus.SetData(
      [&] { return stored ? AuthorizationTrackingStatus::AUTHORIZED : AuthorizationTrackingStatus::DENIED; },
      [&](AuthorizationTrackingStatus s) { stored = s == AuthorizationTrackingStatus::AUTHORIZED; });
  // Writing DENIED makes the setter store false, and the getter turns false back into DENIED, so
  // the round trip passes through the captured variable alone.
  GlobalBridge::SetBaseDefine_AttStatus(AuthorizationTrackingStatus::DENIED);
  EXPECT_EQ(GlobalBridge::BaseDefine_AttStatus(), AuthorizationTrackingStatus::DENIED);

  // A setter without a getter: the write reaches the script layer, reads give the default.
  std::string sink;
  GlobalBridge::AFConversionData.SetData(nullptr, [&](std::string v) { sink = std::move(v); });
  GlobalBridge::SetBaseDefine_AFConversionData("campaign");
  EXPECT_EQ(sink, "campaign");
  EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData(), "");

  // Emptying both again brings the default back.
  GlobalBridge::AttStatus.SetData(nullptr, nullptr);
  EXPECT_EQ(GlobalBridge::BaseDefine_AttStatus(), AuthorizationTrackingStatus::RESTRICTED);
  EXPECT_EQ(AuthorizationTrackingStatusName(AuthorizationTrackingStatus::RESTRICTED), "RESTRICTED");
  // A bridge built without a default of its own falls back to 0 for an int.
  EXPECT_EQ(ValueBridge<int>().Value(), 0);
}

TEST_F(GlobalBridgeTest, RegisteredCallablesAnswerAndTheirExceptionsReachTheCaller) {
  GlobalBridge::GetSHA256Hash = [](const std::string& data) { return "hash of " + data; };
  EXPECT_EQ(GlobalBridge::Lua_GetSHA256Hash("abc"), "hash of abc");
  GlobalBridge::GetServerId = [] { return 7; };
  EXPECT_EQ(GlobalBridge::BaseDefine_GetServerId(), 7);

  // An empty list is a list; it is not the missing one.
  GlobalBridge::GetBindList_Dll = [] {
    // The empty vector is wrapped so that the slot returns a list that has a value but no entries.
    return GlobalBridge::LuaBindList(std::vector<GlobalBridge::LuaBindFunction>{});
  };
  ASSERT_TRUE(GlobalBridge::BindDll_BindList().has_value());
  EXPECT_TRUE(GlobalBridge::BindDll_BindList()->empty());

  // The return type has to be written out: the body only throws, so it would otherwise be deduced
  // as void and the lambda would not fit a slot that returns text.
  GlobalBridge::GetString = [](const std::string&) -> std::string { throw std::runtime_error("no table"); };
  EXPECT_THROW(GlobalBridge::LocalizationManager_GetString("x"), std::runtime_error);
  GlobalBridge::GetSupportFirebase.SetData([]() -> bool { throw std::logic_error("getter"); }, nullptr);
  EXPECT_THROW(GlobalBridge::FireBaseAnalytics_GetSupportFirebase(), std::logic_error);

  // Assigning an empty callable empties the slot again.
  GlobalBridge::GetServerId = nullptr;
  EXPECT_EQ(GlobalBridge::BaseDefine_GetServerId(), -1);
}

TEST_F(GlobalBridgeTest, ACallableOrManagerThatReplacesItsOwnSlotStaysAliveWhileItRuns) {
  // The lambda's captured text lives in the callable; were the slot's callable called in place,
  // replacing the slot would free it before the return reads it.
  const std::string suffix(64, 'x');
  // Capturing by value puts the 64 characters inside the callable. That length is past the inline
  // buffer of the common string implementations, so the text lies on the heap and goes away with
  // the callable.
  GlobalBridge::GetString = [suffix](const std::string& name) {
    GlobalBridge::GetString = nullptr;
    return name + suffix;
  };
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("a"), "a" + suffix);
  // The first call emptied the slot while it ran, so the second one gets the default text.
  EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("a"), "");

  struct SelfReplacingLua final : ILuaManager {
    // A member, so reading it after the reset below touches the manager itself. This works only if
    // the accessor holds a shared pointer of its own for the length of the call.
    std::string name = std::string(64, 'y');
    ScriptValue CallMyFuntion(const std::string& f, const std::vector<ScriptValue>&) override {
      GlobalBridge::LuaManager.reset();  // the script layer's ClearInstance
      return f + name;
    }
    void DestroyLuaState() override {}
    lua_State* GetMainStateL() override { return nullptr; }
  };
  // The slot is the only lasting owner here; keeping another pointer in the test would hide a
  // manager freed too early.
  GlobalBridge::LuaManager = std::make_shared<SelfReplacingLua>();
  EXPECT_EQ(std::get<std::string>(GlobalBridge::LuaManager_CallMyFuntion("f", {})),
            "f" + std::string(64, 'y'));
  EXPECT_EQ(GlobalBridge::LuaManager, nullptr);
}

TEST_F(GlobalBridgeTest, GetShaderWithANameAloneAsksWithTheDefaultFallback) {
  // Records the name and fallback of each request, which shows what the accessor fills in when the
  // caller gives a name alone.
  struct RecordingCache final : IShadersCache {
    std::vector<std::pair<std::string, std::string>> asked;
    std::shared_ptr<player::Shader> Get(const std::string& name, const std::string& fallback) override {
      asked.emplace_back(name, fallback);
      return std::make_shared<player::Shader>(name);
    }
  };
  // Kept in a local as well, under its own type, because the slot only offers the interface and
  // the test reads the recorded requests afterwards.
  auto cache = std::make_shared<RecordingCache>();
  GlobalBridge::ShadersCache = cache;
  EXPECT_EQ(GlobalBridge::GetShader("UI/Default")->Name(), "UI/Default");
  // An explicit empty fallback is passed on as it is; the default applies only when the argument
  // is left out.
  GlobalBridge::GetShader("UI/Text", "");
  ASSERT_EQ(cache->asked.size(), 2u);
  EXPECT_EQ(cache->asked[0], std::make_pair(std::string("UI/Default"), std::string("Mobile/Diffuse")));
  EXPECT_EQ(cache->asked[1], std::make_pair(std::string("UI/Text"), std::string()));
}

TEST_F(GlobalBridgeTest, QuitGameLogsAndAsksThePlatformToEnd) {
  player::Application::Configure({});
  player::LogCapture log;
  const bool debug = Logger::DEBUG;
  // The switch is global, so its old value is put back right after the call and later tests log as
  // before.
  Logger::DEBUG = true;
  GlobalBridge::QuitGame();
  Logger::DEBUG = debug;
  EXPECT_TRUE(player::Application::QuitRequested());
  EXPECT_TRUE(log.Contains("Quit Game"));
  GlobalBridge::OpenURL("https://example.invalid/help");
  EXPECT_EQ(player::Application::LastOpenedUrl(), "https://example.invalid/help");
}

TEST_F(GlobalBridgeTest, TheNotificationRequestAsksOnEveryTenthCallCountedInTheStoredSettings) {
  testsupport::TempFolder dir;
  // Spelled out instead of taken from the registry's constant: counts already stored under this
  // key would be lost if the constant changed.
  const std::string key = "ORVE_USNotifactionPermissionRequestKey";
  int asked = 0;
  bool hostThrows = false;
  HostBridge::RegisterMethod(OrvelHot::HostClasses::UrevorIzuzov,
                             OrvelHot::HostMethods::checkNotifactionPermission,
                             [&](std::span<const HostValue>) -> HostValue {
                               ++asked;
                               if (hostThrows) throw std::runtime_error("permission dialog failed");
                               return {};
                             });
  struct Case {
    std::optional<int> stored;
    bool throws;
    bool asks;
    std::optional<int> after;  // none: the key stays as it was
  };
  // No stored count, or one divisible by ten, asks and restarts at 1, as with 10 and 0. Other
  // counts only go up by one: 5 becomes 6, 9 becomes 10 and so asks next time, and -1 becomes 0.
  // When the host throws, the stored state stays as it was, so 20 remains 20 and the following
  // call would ask again.
  const std::vector<Case> cases = {
      {std::nullopt, false, true, 1}, {0, false, true, 1},
      {5, false, false, 6},           {9, false, false, 10},
      {10, false, true, 1},           {-1, false, false, 0},
      {20, true, true, 20},           {std::nullopt, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    StoredSettings::Open((dir.Path() / "settings.json").string());
    // The rounds share one file, so the count left by the previous case has to go before this one
    // is set up.
    StoredSettings::DeleteAll();
    if (c.stored) StoredSettings::SetInt(key, *c.stored);
    asked = 0;
    hostThrows = c.throws;
    if (c.throws) {
      // The host method throws a runtime_error, but the caller sees a HostError: the host bridge
      // converts it on the way out.
      EXPECT_THROW(GlobalBridge::ReqeustNotifaction(), player::HostError);
    } else {
      GlobalBridge::ReqeustNotifaction();
    }
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    // Checked after both outcomes, so a failed request must not leave its handle open either.
    EXPECT_EQ(HostBridge::OpenHandles(), 0);
    if (c.after) {
      // The fallback -99 is no expected count, so a missing key can't pass for a stored one.
      EXPECT_EQ(StoredSettings::GetInt(key, -99), *c.after);
    } else {
      // A first request that fails must not create the key, or the next call would no longer count
      // as the first.
      EXPECT_FALSE(StoredSettings::HasKey(key));
    }
    StoredSettings::Close();
  }
  // The count survives a restart: it was saved.
  StoredSettings::Open((dir.Path() / "settings.json").string());
  StoredSettings::DeleteAll();
  hostThrows = false;
  GlobalBridge::ReqeustNotifaction();
  StoredSettings::Close();
  StoredSettings::Open((dir.Path() / "settings.json").string());
  EXPECT_EQ(StoredSettings::GetInt(key, -99), 1);
}

TEST(BytesHelperTest, WritesLittleEndianAtAnyIndexAndTouchesNothingElse) {
  // Filled with 0xAA rather than zero, so that the zero bytes of the value can be told from bytes
  // left untouched.
  std::vector<std::uint8_t> bytes(10, 0xAA);
  // 258 is 0x0102, so the low byte 2 goes to index 3 and 1 to index 4, with zeros at 5 and 6.
  BytesHelper::MoveToBytes(bytes, 3, std::int32_t{258});
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 2, 1, 0, 0, 0xAA, 0xAA, 0xAA}));

  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> write;
    std::vector<std::uint8_t> expected;
  };
  // Negative numbers are written in two's complement: -2 as 16 bits is 0xFFFE, giving 254 then
  // 255. Floating values are written as their IEEE bits: 1.0f is 0x3F800000, so from index 5 the
  // bytes are 0, 0, 0x80, 0x3F. The int8, uint32 and int64 cases end exactly on the last byte of
  // the ten.
  const std::vector<Case> cases = {
      {"int16 -2",
       [](auto& b) { BytesHelper::MoveToBytes(b, 1, std::int16_t{-2}); },
       {0, 254, 255, 0, 0, 0, 0, 0, 0, 0}},
      {"uint16",
       [](auto& b) { BytesHelper::MoveToBytes(b, 0, std::uint16_t{0xBEEF}); },
       {0xEF, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"int8 -1",
       [](auto& b) { BytesHelper::MoveToBytes(b, 9, std::int8_t{-1}); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
      {"uint32",
       [](auto& b) { BytesHelper::MoveToBytes(b, 6, std::uint32_t{0x01020304}); },
       {0, 0, 0, 0, 0, 0, 4, 3, 2, 1}},
      {"int64 -2",
       [](auto& b) { BytesHelper::MoveToBytes(b, 2, std::int64_t{-2}); },
       {0, 0, 254, 255, 255, 255, 255, 255, 255, 255}},
      {"float 1.0",
       [](auto& b) { BytesHelper::MoveToBytes(b, 5, 1.0f); },
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0}},
      {"double 1.0",
       [](auto& b) { BytesHelper::MoveToBytes(b, 1, 1.0); },
       {0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> b(10, 0);
    c.write(b);
    EXPECT_EQ(b, c.expected);
  }
}

TEST(BytesHelperTest, AWriteThatWouldNotFitIsRefusedAndWritesNothing) {
  const std::vector<std::uint8_t> before = {1, 2, 3, 4, 5, 6};
  // With six bytes, an int32 at 3 would end at 7, an int8 at 6 starts past the last byte, a
  // negative index is refused outright, and a double at 0 needs eight bytes.
  std::vector<std::uint8_t> bytes = before;
  EXPECT_THROW(BytesHelper::MoveToBytes(bytes, 3, std::int32_t{-1}), std::out_of_range);
  EXPECT_THROW(BytesHelper::MoveToBytes(bytes, 6, std::int8_t{1}), std::out_of_range);
  EXPECT_THROW(BytesHelper::MoveToBytes(bytes, -1, std::int16_t{1}), std::out_of_range);
  EXPECT_THROW(BytesHelper::MoveToBytes(bytes, 0, 1.0), std::out_of_range);
  // The buffer is not refilled between the refusals, so this one comparison would show a partial
  // write from any of the four.
  EXPECT_EQ(bytes, before);
  BytesHelper::MoveToBytes(bytes, 2, std::int32_t{0});  // exactly to the end fits
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0}));
}

TEST(CallbackTest, BothFormsAreCallablesThatMayBeEmpty) {
  int calls = 0;
  OrvelHot::Callback<> done = [&] { ++calls; };
  OrvelHot::Callback<std::string> state = [&](std::string s) { calls += static_cast<int>(s.size()); };
  done();
  state("abc");
  // The plain callback adds 1 and the text one adds the length of "abc", 3.
  EXPECT_EQ(calls, 4);
  OrvelHot::Callback<int> none;
  EXPECT_FALSE(none);
}

}  // namespace
