/*
 * Turns states, test types and addresses into the panel's texts, and carries calls into the script
 * layer. The address lists and the game-server test look up a script class under the configured
 * image name on each call, so a missing class yields no list or no action. What a list getter
 * throws is logged and also ends as no list. The only state kept here is the static CDN list and
 * the shared one-second wait.
 */
#include "netdiag/model/HybridNetTestUtility.h"

#include <cctype>
#include <exception>
#include <regex>

#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/code/ScriptEntryPoints.h"

namespace OrvelHybrid {

std::optional<std::vector<std::string>> HybridNetTestUtility::HybridCDNUrls;
const player::WaitForSeconds HybridNetTestUtility::_GENERAL_SPAN{1.0f};

namespace {

// Cell leaves the switch to share the final return with values outside the enum, so the result is
// never null.
const char* ColorOf(ENetStrColor cType) {
  switch (cType) {
    case ENetStrColor::Title:
    case ENetStrColor::Normal:
      return "F4E8D0";
    case ENetStrColor::Red:
      return "CC3A35";
    case ENetStrColor::Green:
      return "80CC3D";
    case ENetStrColor::Cell:
      break;
  }
  return "7F786C";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A list getter of BaseDefine; what the script layer throws gives none.
std::optional<std::vector<std::string>> BaseDefineList(const char* member) {
  auto cls = HybridNetTestUtility::GetClassTypeFromDll(HybridNetTestUtility::ScriptImageName(), "BaseDefine");
  if (!cls) return std::nullopt;
  try {
    // The lookup above stays outside the try, so only what the getter itself throws is logged here
    // and turned into "no list".
    return cls->GetTextList(member);
  } catch (...) {
    player::EngineLog::Exception(std::string("BaseDefine.") + member +
                                 " threw: " + player::ExceptionText(std::current_exception()));
    return std::nullopt;
  }
}

}  // namespace

std::string HybridNetTestUtility::GetNetColorStr(ENetStrColor cType, const std::string& str) {
  return std::string("[") + ColorOf(cType) + "]" + str + "[-]";
}

std::string HybridNetTestUtility::GetNetTestTypeStr(ENetTestType type) {
  switch (type) {
    case ENetTestType::DNSCheckTest:
      return "DNS Connect";
    case ENetTestType::NetWorkSSOTest:
      return "Net SSO Test";
    case ENetTestType::DownloadResTest:
      return "Download Test";
    case ENetTestType::GameConnectTest:
      return "Server Connect Test";
  }
  return "";
}

std::string HybridNetTestUtility::GetNetTestStateStr(ENetTestState type) {
  switch (type) {
    case ENetTestState::DEFAULT:
      return GetNetColorStr(ENetStrColor::Normal, "Waiting");
    case ENetTestState::TESTING:
      return GetNetColorStr(ENetStrColor::Normal, "Testing");
    case ENetTestState::PREPARE:
      return GetNetColorStr(ENetStrColor::Normal, "Preparing");
    case ENetTestState::SUCCESS:
      return GetNetColorStr(ENetStrColor::Green, "Success");
    case ENetTestState::INTERRUPT:
      return GetNetColorStr(ENetStrColor::Red, "Interrupt");
    case ENetTestState::FAILED:
      return GetNetColorStr(ENetStrColor::Red, "Failed");
  }
  return "";
}

// Host and digits are searched independently. For cdn.example.com/12/ the labels give "CEC", the
// ending makes it "CEC0" and the path segment gives "CEC012". Without a matching host the digits
// still go after the fallback: "GameServer1" with a segment /7/ becomes "GameServer17".
std::string HybridNetTestUtility::GetUrlName(const std::string& url, const std::string& fallback) {
  // ECMAScript's \w is ASCII: letters, digits and "_".
  static const std::regex host(R"(([\w\d\-]+\.[\.\w\d\-]+\.[\w\d\-]+))");
  static const std::regex digits(R"(/([\d]+)/)");
  std::string result = fallback;
  std::smatch match;
  if (std::regex_search(url, match, host)) {
    std::string upper = match[1].str();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    result.clear();
    std::size_t start = 0;
    // Running up to and including the size lets the last label, which has no dot after it, be
    // handled like the others. An empty label between two dots adds no letter.
    while (start <= upper.size()) {
      std::size_t dot = upper.find('.', start);
      if (dot == std::string::npos) dot = upper.size();
      if (dot > start) result += upper[start];
      start = dot + 1;
    }
    // Both endings contribute the same letter C, so the added digit keeps otherwise equal .com and
    // .cn hosts apart. Other endings with C, such as .cc, get no digit.
    if (EndsWith(result, "C")) {
      if (EndsWith(upper, "COM")) {
        result += "0";
      } else if (EndsWith(upper, "CN")) {
        result += "1";
      }
    }
  }
  if (std::regex_search(url, match, digits)) result += match[1].str();
  return result;
}

std::optional<std::vector<std::string>> HybridNetTestUtility::GetServerCDNUrls() {
  return BaseDefineList("GetServerCDNUrls");
}

std::optional<std::vector<std::string>> HybridNetTestUtility::GetServerSSOUrls() {
  return BaseDefineList("GetServerSSOUrls");
}

std::optional<std::vector<std::string>> HybridNetTestUtility::GetServerGameUrlList() {
  return BaseDefineList("SERVER_GAME_URL_LIST");
}

void HybridNetTestUtility::StartRPCNetTest(const std::vector<std::string>& urls,
                                           std::function<void(int, bool)> callback) {
  auto cls = GetClassTypeFromDll(ScriptImageName(), "NetTestHelper");
  if (!cls) return;
  // The lambda borrows urls and callback by reference and moves the callback out, so it may run
  // once and only during this call.
  player::CallGuarded("NetTestHelper.StartRPCNetTest",
                      [&] { cls->StartTest("StartRPCNetTest", urls, std::move(callback)); });
}

void HybridNetTestUtility::StopRPCNetTest() {
  auto cls = GetClassTypeFromDll(ScriptImageName(), "NetTestHelper");
  if (!cls) return;
  player::CallGuarded("NetTestHelper.StopRPCNetTest", [&] { cls->RunAction("StopRPCNetTest"); });
}

std::shared_ptr<const player::ScriptClass> HybridNetTestUtility::GetClassTypeFromDll(
    const std::string& dllName, const std::string& className) {
  return player::ScriptEntryPoints::FindClass(dllName, className);
}

std::string HybridNetTestUtility::ScriptImageName() {
  return player::BuildConfiguration::GetString(SCRIPT_IMAGE_SETTING, "");
}

}  // namespace OrvelHybrid
