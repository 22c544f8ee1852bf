// The start-up routine: network wait, SSO probe and query, then the data stages.

#include "data/operators/HybridWebDataReader.h"
#include "data/util/Format.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/DownloadLimits.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/identity/HybridDuplicate.h"
#include "launcher/report/HybridErrorPoster.h"
#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/StaleTemporaries.h"
#include "launcher/ui/HybridUI_MessageBox.h"
#include "launcher/ui/Multilanguage.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "player/Application.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/FileSystem.h"
#include "player/StoredSettings.h"
#include "player/net/UrlPolicy.h"

namespace OrvelHybrid {

using OrvelHot::SSOTester::SSOTesterHttpWebRequest;

namespace {
const player::WaitForSeconds _SMALL_SPAN{0.2f};

// The channel name and the identity values go into the query percent-encoded, so that a blank,
// "&" or "#" in a value cannot break the query or add or cut parameters; unreserved characters
// stay as they are.
std::string EncodeQueryValue(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void AppendPair(std::string& query, const char* name, const std::function<std::string()>& getter) {
  try {
    std::string value = getter();
    if (!value.empty()) query += std::string("&") + name + "=" + EncodeQueryValue(value);
  } catch (...) {
    // A getter that throws only drops its pair.
  }
}
}  // namespace

std::string HybridStart::BuildQueryText() {
  std::string query = "ssoGetCBundleUrl?ch=" + EncodeQueryValue(GameConfigDefine::GetChannelName()) +
                      "&v=" + RuntimeData::Version();
  AppendPair(query, "au_k", [] { return HybridDuplicate::GetAuthKey(); });
  AppendPair(query, "dev_id", [] { return HybridDuplicate::GetDeviceId(); });
  AppendPair(query, "uid", [] { return HybridDuplicate::GetUserId(); });
  return query;
}

bool HybridStart::CheckSsoAnswer(HybridWebDataReader& reader) {
  const ByteBlock& data = reader.Data();
  if (!data || data->empty()) {
    Log(_requestUrl + " returns nothing");
    return false;
  }
  const std::string text(data->begin(), data->end());
  Log(OrvelHot::Format("{0} returns {1} bytes, converted: {2}", _requestUrl, data->size(), text));
  std::optional<RespondObject> answer = RespondObject::Parse(text);  // throws on text that is no JSON
  if (!answer) {
    Log("resultObject: null");
    return false;
  }
  Log("resultObject: " + answer->Print());
  if (!answer->succ) return false;
  player::StoredSettings::SetInt("orv_loadingbg", answer->l_bg);
  player::StoredSettings::Save();
  if (!answer->bd_url_list || answer->bd_url_list->empty()) return false;
  HybridNetTestUtility::HybridCDNUrls = answer->bd_url_list;
  std::vector<std::string> roots;
  for (const auto& url : *answer->bd_url_list) {
    if (url.empty()) continue;
    // The data behind a root becomes code the launcher runs: only a verified https root is used,
    // judged in the form the requests will have (without its trailing separators).
    std::string used = url;
    while (!used.empty() && (used.back() == '/' || used.back() == '\\')) used.pop_back();
    if (!player::UrlPolicy::IsHttpsUrl(used + "/android")) {
      player::EngineLog::Warning("CDN root dropped, not an https URL: " + url);
      continue;
    }
    roots.push_back(url);
  }
  if (roots.empty()) return false;
  SetRemoteDataRoots(std::move(roots));
  return true;
}

player::Routine HybridStart::WaitForNetwork() {
  // The dialog may outlive this routine (the network came back first), so its button writes a
  // flag the routine shares rather than one of its locals.
  auto check = std::make_shared<bool>(true);
  bool showUI = true;
  int counter = 0;
  while (*check &&
         player::DeviceFacts::Current().internetReachability == player::NetworkReachability::NotReachable) {
    co_await _SMALL_SPAN;
    ++counter;
    if (counter > 50 && showUI) {
      showUI = false;
      ButtonInfo button;
      button.BGColor = {_BUTTON_GREEN[0], _BUTTON_GREEN[1], _BUTTON_GREEN[2], _BUTTON_GREEN[3]};
      button.Text = Multilanguage::GetString("TryAgain");
      button.Callback = [check](HybridUI_MessageBox& box) {
        *check = false;
        player::Engine::Current().Destroy(&box.Object());
      };
      ShowMesshageBox(Multilanguage::GetString("connect_fail"), {button});
    }
  }
}

// Probes every SSO base URL at once and waits for the first pass. When the probes' time-out ends
// a run without any pass, the choice dialog offers to probe again.
player::Routine HybridStart::ProbeSso() {
  for (;;) {
    SSOTesterHttpWebRequest::Init(GameConfigDefine::server_SSO_URLs());
    SSOTesterHttpWebRequest::TestUrls();
    co_await player::WaitUntil(
        [] { return SSOTesterHttpWebRequest::AnyPassed() || !SSOTesterHttpWebRequest::Testing(); });
    if (SSOTesterHttpWebRequest::AnyPassed()) co_return;
    co_await datastage::AskTryAgain(*this, "[HT-001] query sso failed",
                                    "ssoGetCBundleUrl?ch=" + GameConfigDefine::GetChannelName());
  }
}

player::Routine HybridStart::QuerySso() {
  const std::string query = BuildQueryText();
  _requestUrl = "";
  HybridNetTestUtility::HybridCDNUrls.reset();
  const int urlCount = static_cast<int>(GameConfigDefine::server_SSO_URLs().size());
  co_await WaitUntilSuccess<HybridWebDataReader>::Run(
      [this, query](int r, int t) -> std::shared_ptr<HybridWebDataReader> {
        const int i = SSOTesterHttpWebRequest::NextSafeIndex();
        const auto& urls = GameConfigDefine::server_SSO_URLs();
        if (i < 0 || i >= static_cast<int>(urls.size())) return nullptr;
        _requestUrl = urls[static_cast<std::size_t>(i)] + query;
        return std::make_shared<HybridWebDataReader>(_requestUrl, "", DownloadLimits::kSsoAnswerBytes, 2 * r,
                                                     static_cast<float>(t + 10), false);
      },
      [this](HybridWebDataReader& reader) { return CheckSsoAnswer(reader); },
      [this](const std::string&, std::function<void(bool)> callback) {
        ChooseFinishOrNot("[HT-001] query sso failed", std::move(callback),
                          "ssoGetCBundleUrl?ch=" + GameConfigDefine::GetChannelName());
      },
      {.operationRetry = 3 * urlCount});
}

player::Routine HybridStart::HybridStartup() {
  co_await WaitForNetwork();
  co_await ProbeSso();
  SetProcess("SSO query", 0.05f);
  co_await QuerySso();
  Log("HybridStartup _LOCAL_MANIFEST_PATH = " + _LOCAL_MANIFEST_PATH);
  Log("HybridStartup _LOCAL_DATA_PATH = " + _LOCAL_DATA_PATH);
  HybridErrorPoster::StartService();
  HybridSceneChanger::Prepare();

  // Temporaries that stopped writers and movers left would take the disk space the saves need.
  RemoveStaleTemporaries(player::Application::PersistentDataPath());
  RemoveStaleTemporaries(player::FileSystem::FolderOf(HybridSceneChanger::BundlePath()));

  double started = datastage::NowSeconds();
  co_await PrepareLocalData();
  Log(OrvelHot::Format("PrepareLocalData finish {0}ms spent", datastage::MillisSince(started)));

  started = datastage::NowSeconds();
  co_await UpdateHybridData();
  Log(OrvelHot::Format("UpdateHybridData finish {0}ms spent", datastage::MillisSince(started)));

  started = datastage::NowSeconds();
  co_await LoadData();
  Log(OrvelHot::Format("LoadData finish {0}ms spent", datastage::MillisSince(started)));

  _loadFinished = true;
  HybridSceneChanger::StartEnterInitial();
  // The diagnosis entry, in the launcher scene: usable while the scene entry waits, gone with it.
  HybridNetTestUtility::ShowNetTestBtn(static_cast<int>(ENetTestPanelType::Hybrid));
}

}  // namespace OrvelHybrid
