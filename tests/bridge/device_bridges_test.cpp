// The device bridges: the device id's sources and lines, the country's "US" fallback, the
// tracking-authorization refresh, the UTF-16BE clipboard and share, the receivers' keep and drop
// rules, the partner verification's one receiver, the fixed game-centre answer and the order's
// text form.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeWorld.h"
#include "bridge/HostClasses.h"
#include "bridge/platform/BaseDefine_Split.h"
#include "bridge/platform/Bill.h"
#include "bridge/platform/JynVerifyBridge.h"
#include "bridge/platform/PlatformUtilies.h"
#include "bridge/platform/SocialNetworkConnector_Split.h"
#include "bridge/platform/Tracker_Split.h"
#include "data/util/FileStreams.h"

using OrvelHot::HostClasses;
using OrvelHot::HostMethods;
using player::HostBytes;
using player::HostValue;

namespace {

using Args = std::span<const HostValue>;

struct DeviceBridgesTest : ::testing::Test {
  // The bridges keep their state in statics, which would carry a cached device id or a callback
  // from one test into the next. The world member is already built when this runs.
  void SetUp() override {
    BaseDefine_Split::ResetState();
    PlatformUtilies::Reset();
    JynVerifyBridge::SetResultHandler(nullptr);
  }
  // Handlers set by a test capture its local variables, which are gone by now, so they must be
  // dropped here. The world is destroyed after this, so the engine and the host still exist during
  // the reset.
  void TearDown() override {
    BaseDefine_Split::ResetState();
    PlatformUtilies::Reset();
    JynVerifyBridge::SetResultHandler(nullptr);
  }
  bridgetest::BridgeWorld world;
};

std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = OrvelHot::file_streams::ReadAll(path.string());
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(DeviceBridgesTest, ADeviceIdIsMadeOnceSavedAndReadBackWithItsLines) {
  // The host answers with this empty text, which counts as no id, so the bridge has to make one
  // itself.
  std::string answer;
  world.Host(HostClasses::DeviceUtils, HostMethods::GetDeviceID, [&](Args) -> HostValue { return answer; });
  const std::string made = BaseDefine_Split::GetDeviceId();
  // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      made, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(world.LogLines("Create DID "), std::vector<std::string>{"Create DID " + made});
  // The file holds the bare text, with no length or line end, and the same id goes into the
  // setting.
  EXPECT_EQ(ReadText(world.persistent / "dvid.bin"), made);
  EXPECT_EQ(player::StoredSettings::GetString("DeviceId"), made);
  EXPECT_EQ(BaseDefine_Split::GetDeviceId(), made);  // cached: no second host call
  EXPECT_EQ(world.CallsOf(HostMethods::GetDeviceID).size(), 1u);

  // A later process reads the file back.
  BaseDefine_Split::ResetState();
  // The reset drops the cached id but leaves the file and the setting. The host's call count stays
  // at one below, so a stored id is used before the host is asked.
  EXPECT_EQ(BaseDefine_Split::GetDeviceId(), made);
  EXPECT_EQ(world.LogLines("Read DID "), std::vector<std::string>{"Read DID " + made});
  EXPECT_EQ(world.CallsOf(HostMethods::GetDeviceID).size(), 1u);
}

TEST_F(DeviceBridgesTest, TheDeviceIdComesFromTheSettingOrTheHostAndAHostErrorLeavesNothingBehind) {
  bool fail = true;
  // The lambda reads `fail` by reference, so one registration serves both the failing and the
  // answering stage.
  world.Host(HostClasses::DeviceUtils, HostMethods::GetDeviceID, [&](Args) -> HostValue {
    if (fail) throw std::runtime_error("no id service");
    return std::string("host-id");
  });
  // A failing host is not treated like an empty answer: the error reaches the caller as a
  // HostError, and no id is made in its place.
  EXPECT_THROW(BaseDefine_Split::GetDeviceId(), player::HostError);
  EXPECT_EQ(player::HostBridge::OpenHandles(), 0);
  EXPECT_FALSE(std::filesystem::exists(world.persistent / "dvid.bin"));
  fail = false;
  // The failure was not cached, so the next call asks the host again and stores what it gets.
  EXPECT_EQ(BaseDefine_Split::GetDeviceId(), "host-id");
  EXPECT_EQ(ReadText(world.persistent / "dvid.bin"), "host-id");
  // The line belongs to ids the bridge makes itself, so an id from the host does not log it.
  EXPECT_TRUE(world.LogLines("Create DID ").empty());

  // The launcher's identity files ask another class; the device bridge asks its own.
  BaseDefine_Split::ResetState();
  // The file from the previous stage has to go, so that the id cannot come from it.
  std::filesystem::remove(world.persistent / "dvid.bin");
  player::StoredSettings::SetString("DeviceId", "from-setting");
  // The host would still answer "host-id" here, so this result shows that the setting comes before
  // the host.
  EXPECT_EQ(BaseDefine_Split::GetDeviceId(), "from-setting");
  EXPECT_FALSE(std::filesystem::exists(world.persistent / "dvid.bin"));  // found, so nothing written
}

TEST_F(DeviceBridgesTest, TheCountryIsTheHostsTextOrUsOnAnyFailure) {
  struct Case {
    const char* what;
    // Registers what the case needs on a bridge that was just reset, which is why the missing
    // class can be an empty function.
    std::function<void()> host;
    std::string expected;
  };
  // "US" stands in for a failed call, not for an empty one: an empty text from the host is passed
  // on as it is. The missing method registers the class with another method, so that the class is
  // found and the lookup fails one step later.
  const std::vector<Case> cases = {
      {"answer",
       [&] {
         world.Host(HostClasses::DeviceUtils, HostMethods::GetCountry,
                    [](Args) -> HostValue { return std::string("DE"); });
       },
       "DE"},
      {"empty answer",
       [&] {
         world.Host(HostClasses::DeviceUtils, HostMethods::GetCountry,
                    [](Args) -> HostValue { return std::string(); });
       },
       ""},
      {"missing class", [] {}, "US"},
      {"missing method", [&] { world.Host(HostClasses::DeviceUtils, HostMethods::GetDeviceID); }, "US"},
      {"throwing host",
       [&] {
         // An int is thrown, so a handler that catches just std::exception would not be enough.
         world.Host(HostClasses::DeviceUtils, HostMethods::GetCountry, [](Args) -> HostValue { throw 42; });
       },
       "US"},
      {"answer of another kind",
       [&] {
         // The call itself succeeds here; the failure comes when its int is taken as text.
         world.Host(HostClasses::DeviceUtils, HostMethods::GetCountry, [](Args) -> HostValue { return 7; });
       },
       "US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player::HostBridge::Reset();
    c.host();
    EXPECT_EQ(BaseDefine_Split::GetCountry(), c.expected);
    // A handle opened for the call must be closed on the failing paths too.
    EXPECT_EQ(player::HostBridge::OpenHandles(), 0);
  }
}

TEST_F(DeviceBridgesTest, TheAttRefreshWritesRestrictedReadsItBackAndLogsItsName) {
  // The start value differs from the one the refresh writes, so a refresh that wrote nothing would
  // fail the check.
  auto stored = AuthorizationTrackingStatus::AUTHORIZED;
  GlobalBridge::AttStatus.SetData([&] { return stored; }, [&](AuthorizationTrackingStatus s) { stored = s; });
  BaseDefine_Split::RefreshAttStatus();
  EXPECT_EQ(stored, AuthorizationTrackingStatus::RESTRICTED);
  // A getter that ignores the write is what the line shows: it is read back, not assumed.
  GlobalBridge::AttStatus.SetData([] { return AuthorizationTrackingStatus::DENIED; }, nullptr);
  BaseDefine_Split::RefreshAttStatus();
  // One line for each refresh, in order, with the name of the value that the getter gave after the
  // write.
  EXPECT_EQ(world.LogLines("BaseDefine.AttStatus"),
            (std::vector<std::string>{"BaseDefine.AttStatus = RESTRICTED", "BaseDefine.AttStatus = DENIED"}));
}

TEST_F(DeviceBridgesTest, ClipboardAndShareSendUtf16BigEndianOrNothing) {
  bool fail = false;
  // The world records a call before it runs this answer, so a call that throws is counted as well.
  world.Host(HostClasses::Utility, HostMethods::setClipboardContent, [&](Args) -> HostValue {
    if (fail) throw std::runtime_error("clipboard busy");
    return {};
  });
  world.Host(HostClasses::Utility, HostMethods::shareContent);

  // Each UTF-16 unit is sent high byte first: H is 72 and i is 105, so "Hi" becomes 0, 72, 0, 105.
  PlatformUtilies::setClipboardContent("Hi");
  PlatformUtilies::setClipboardContent("\xF0\x9F\x98\x80");  // U+1F600: a surrogate pair
  PlatformUtilies::setClipboardContent("");
  PlatformUtilies::setClipboardContent(std::nullopt);
  PlatformUtilies::setClipboardContent("bad \xC3");  // cut short: not UTF-8, nothing sent
  fail = true;
  // A host error during a copy is swallowed, so the caller gets no sign that the text did not
  // arrive.
  EXPECT_NO_THROW(PlatformUtilies::setClipboardContent("x"));
  const auto clips = world.CallsOf(HostMethods::setClipboardContent);
  // The three are "Hi", the surrogate pair and the "x" that failed in the host. The empty, the
  // absent and the malformed text did not reach it.
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(std::get<HostBytes>(clips[0].args.at(0)), (HostBytes{0, 72, 0, 105}));
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give D83D, and its
  // lower ten, 0x200, added to 0xDC00 give DE00.
  EXPECT_EQ(std::get<HostBytes>(clips[1].args.at(0)), (HostBytes{0xD8, 0x3D, 0xDE, 0x00}));

  // Unlike the clipboard, a share with one part empty or absent still goes out, and that part is
  // sent as the empty value.
  PlatformUtilies::shareContent("", "Hi");
  PlatformUtilies::shareContent("T", std::nullopt);
  // Malformed content stops the whole share, even though the title could be sent.
  PlatformUtilies::shareContent("ok", "bad \xFF");
  const auto shares = world.CallsOf(HostMethods::shareContent);
  ASSERT_EQ(shares.size(), 2u);
  // The empty title arrives as no value, not as an array of zero bytes.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(shares[0].args.at(0)));
  EXPECT_EQ(std::get<HostBytes>(shares[0].args.at(1)), (HostBytes{0, 72, 0, 105}));
  EXPECT_EQ(std::get<HostBytes>(shares[1].args.at(0)), (HostBytes{0, 'T'}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(shares[1].args.at(1)));

  player::HostBridge::Reset();  // no class at all: swallowed too
  EXPECT_NO_THROW(PlatformUtilies::shareContent("a", "b"));
}

TEST_F(DeviceBridgesTest, ReceiversAreCalledKeptOrDroppedByTheirRules) {
  auto& engine = world.engine.Engine();
  // Returns a weak pointer, as the bridge holds its receivers. The local shared pointer ends with
  // the lambda, so the engine is what keeps the object alive.
  auto makeReceiver = [&](const char* name) {
    auto object = engine.CreateObject(name);
    return std::weak_ptr<player::SceneObject>(object);
  };
  std::vector<std::string> answers;

  // A photo notice without a callback still destroys a leftover receiver.
  PlatformUtilies::gamePhotoObj = makeReceiver(PlatformUtilies::GAME_PHOTO_OBJ);
  PlatformUtilies::NotifPhotoState("1");
  // The lookup waits for a frame, so the destruction may take effect after the call returns.
  world.engine.RunFrame();
  EXPECT_EQ(engine.Find(PlatformUtilies::GAME_PHOTO_OBJ), nullptr);
  EXPECT_TRUE(PlatformUtilies::gamePhotoObj.expired());

  // With a callback: called once, then dropped with its receiver; the host's message reaches it.
  auto photo = engine.CreateObject(PlatformUtilies::GAME_PHOTO_OBJ);
  photo->AddComponent<GamePhotoBehavior>();
  PlatformUtilies::gamePhotoObj = photo;
  // The test gives up its own reference, so that it does not keep the receiver alive.
  photo.reset();
  PlatformUtilies::gamePhotoCallback = [&](const std::string& s) { answers.push_back("photo " + s); };
  // The host reaches the receiver by object name and method name; the component added above passes
  // the text on to the callback.
  player::HostBridge::SendMessage(PlatformUtilies::GAME_PHOTO_OBJ, "ReplayStateCallback", "saved");
  world.engine.RunFrames(2);
  // The callback went with the first notice, so "again" must not show up among the answers.
  PlatformUtilies::NotifPhotoState("again");
  EXPECT_EQ(engine.Find(PlatformUtilies::GAME_PHOTO_OBJ), nullptr);

  // The messenger share follows the same rule.
  PlatformUtilies::gameWxObj = makeReceiver(PlatformUtilies::GAME_WX_OBJ);
  PlatformUtilies::gameWXCallback = [&](const std::string& s) { answers.push_back("wx " + s); };
  // The second call finds no callback left, so a single "wx 0" is expected.
  PlatformUtilies::WechatShareCallback("0");
  PlatformUtilies::WechatShareCallback("0");
  world.engine.RunFrame();
  EXPECT_EQ(engine.Find(PlatformUtilies::GAME_WX_OBJ), nullptr);

  // The replay callback stays until recording stops, which destroys the receiver.
  PlatformUtilies::gameReplayObj = makeReceiver(PlatformUtilies::GAME_REPLAY_OBJ);
  PlatformUtilies::gameReplayCallback = [&](const std::string& s) { answers.push_back("replay " + s); };
  PlatformUtilies::NotifyReplayState("a");
  PlatformUtilies::NotifyReplayState("b");
  // Stopping drops the callback at once, before any frame runs, so the "c" that follows is not
  // delivered.
  PlatformUtilies::StopBroadcast();
  PlatformUtilies::NotifyReplayState("c");
  world.engine.RunFrame();
  EXPECT_EQ(engine.Find(PlatformUtilies::GAME_REPLAY_OBJ), nullptr);

  // The list also proves what was not delivered: "1", "again", the second "0" and "c" are missing
  // from it.
  EXPECT_EQ(answers, (std::vector<std::string>{"photo saved", "wx 0", "replay a", "replay b"}));
}

TEST_F(DeviceBridgesTest, OneVerificationReceiverSurvivesSceneLoadsAndKeepsHandlerErrorsFromTheHost) {
  world.Host(HostClasses::JYNBridge, HostMethods::openVerify);
  // Opening twice must reuse the receiver of the first call, while each call still reaches the
  // host.
  JynVerifyBridge::OpenVerify("https://verify.example.invalid/a");
  JynVerifyBridge::OpenVerify("https://verify.example.invalid/b");
  auto& engine = world.engine.Engine();
  int receivers = 0;
  // The comparison counts as 0 or 1, so the sum is the number of root objects with the receiver's
  // name.
  for (const auto& root : engine.RootObjects()) receivers += root->Name() == JynVerifyBridge::CALLBACK_OBJ;
  EXPECT_EQ(receivers, 1);
  const auto opens = world.CallsOf(HostMethods::openVerify);
  ASSERT_EQ(opens.size(), 2u);
  // The last two arguments name the object and the method the host sends its result to. They are
  // literals here, so renaming either constant fails the check.
  EXPECT_EQ(opens[1].args,
            (player::HostArgs{std::string(), std::string(), std::string("https://verify.example.invalid/b"),
                              std::string("JynVerifyCallbackReceiver"), std::string("OnVerifyResult")}));
  EXPECT_EQ(world.LogLines("[JYN] Android").size(), 2u);

  // Destroys the scene's objects as a scene load would; the receiver has to outlive this, since a
  // result may come in a later scene.
  engine.DestroySceneObjects();
  world.engine.RunFrame();
  ASSERT_NE(engine.Find(JynVerifyBridge::CALLBACK_OBJ), nullptr);

  std::vector<std::string> results;
  // The text is noted before anything is thrown, so the list shows that an error in one result
  // does not keep the next from arriving.
  JynVerifyBridge::SetResultHandler([&](const std::string& json) {
    results.push_back(json);
    if (json == "{\"bad\":1}") throw std::runtime_error("cannot parse");
    // A thrown int carries no message, which is why the log says "unknown" for it.
    if (json == "{\"odd\":1}") throw 7;
  });
  for (const char* json : {"{\"ok\":true}", "{\"bad\":1}", "{\"odd\":1}"})
    player::HostBridge::SendMessage(JynVerifyBridge::CALLBACK_OBJ, JynVerifyBridge::CALLBACK_METHOD, json);
  world.engine.RunFrames(2);
  EXPECT_EQ(results, (std::vector<std::string>{"{\"ok\":true}", "{\"bad\":1}", "{\"odd\":1}"}));
  EXPECT_EQ(world.LogLines("resultHandler throw"),
            (std::vector<std::string>{"[JYN] resultHandler throw: cannot parse",
                                      "[JYN] resultHandler throw: unknown"}));
  EXPECT_TRUE(world.LogLines("handler threw").empty());  // nothing reached the host's message
}

TEST_F(DeviceBridgesTest, GameCentreAnswersAreFixedAndTheEmptyRecordIsCompactInRecordOrder) {
  // The comparison is with exact text, so the order of the fields, the missing spaces and the
  // number 0 for the timestamp are all fixed.
  EXPECT_EQ(SocialNetworkConnector_Split::_EMPTY_DATA(),
            "{\"PublicKeyUrl\":\"\",\"Signature\":\"\",\"Salt\":\"\",\"Timestamp\":0,\"Error\":\"\","
            "\"PlayerId\":\"\","
            "\"TeamPlayerId\":\"\",\"GamePlayerId\":\"\"}");
  std::vector<std::pair<std::string, std::string>> got;
  SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(
      [&](const std::string& a, const std::string& b) { got.emplace_back(a, b); }, true);
  // A null callback is allowed: the call is logged and nothing is invoked.
  SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(nullptr, false);
  // No frame has run, so the callback must have been called before the login function returned.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "");
  EXPECT_EQ(got[0].second, SocialNetworkConnector_Split::_EMPTY_DATA());
  // Each call logs its start and then one end line: 8 when there was a callback, 1 when there was
  // none.
  EXPECT_EQ(world.LogLines("LoginGameCenterWithVerificationSignature"),
            (std::vector<std::string>{"LoginGameCenterWithVerificationSignature 0 useFetchApi = True",
                                      "LoginGameCenterWithVerificationSignature 8",
                                      "LoginGameCenterWithVerificationSignature 0 useFetchApi = False",
                                      "LoginGameCenterWithVerificationSignature 1"}));
  // The start value tells a callback that received an empty text from one that was not called.
  std::string plain = "unset";
  SocialNetworkConnector_Split::LoginGameCenter([&](std::string s) { plain = s; });
  EXPECT_EQ(plain, "");
}

TEST_F(DeviceBridgesTest, TrackerConversionsAndTheOrderText) {
  world.Host(HostClasses::GoogleAdWordsTracker, HostMethods::sendEventConversion);
  world.Host(HostClasses::GoogleAdWordsTracker, HostMethods::sendRemarketConversion);
  Tracker_Split::PostAdwroksEventConversion("AW-1", "purchase", "9.99", true);
  Tracker_Split::PostAdworkdsRemarketConversion("AW-2", "extra");
  ASSERT_EQ(world.calls.size(), 2u);
  // The bool goes to the host as the int 1, not as a bool, which would be another kind of
  // HostValue and fail this comparison.
  EXPECT_EQ(world.calls[0].args,
            (player::HostArgs{std::string("AW-1"), std::string("purchase"), std::string("9.99"), 1}));
  EXPECT_EQ(world.calls[1].args, (player::HostArgs{std::string("AW-2"), std::string("extra")}));

  struct Case {
    double price;
    const char* text;
  };
  // The price is written without padding zeros: 5 stays "5", and 0.1 shows no rounding digits. A
  // large value such as 1e21 changes to exponent form with a signed exponent.
  for (const Case& c : {Case{9.99, "9.99"}, Case{5, "5"}, Case{0.1, "0.1"}, Case{1e21, "1e+21"}}) {
    Bill bill;
    // This id is above the 32-bit range, so a narrower field or conversion would change the text.
    bill.userId = 1234567890123;
    bill.gid = 3;
    bill.OrderId = "ord-1";
    bill.price = c.price;
    // User id, gid, order id and price are joined by colons in this order.
    EXPECT_EQ(bill.ToString(), std::string("1234567890123:3:ord-1:") + c.text);
  }
}

}  // namespace
