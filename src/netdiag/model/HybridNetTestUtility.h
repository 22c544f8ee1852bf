#pragma once
// What the network diagnosis shares: the CDN roots the launcher's SSO query returned, the colour
// markup and fixed texts of the panel, the row-name rule, the calls into the script layer for
// address lists and the game-server test, and the panel's show and hide.
//
// The script layer's classes are found in the entry-point registry (player::ScriptEntryPoints)
// under the main code image's name, the build setting "scriptImageName". Main thread only,
// except that StartRPCNetTest's callback may run on any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netdiag/model/NetTestEnums.h"
#include "player/Routine.h"

namespace player {
class ScriptClass;
}

namespace OrvelHybrid {

class HybridNetTestUtility {
 public:
  // As the SSO answer listed them; none until an answer passed.
  static std::optional<std::vector<std::string>> HybridCDNUrls;

  static const player::WaitForSeconds _GENERAL_SPAN;  // 1 s between the steps of the tests
  static constexpr const char* StrTesting = "Testing ... ";
  static constexpr const char* StrInterrupt = "Interrupted";
  static constexpr const char* StrFinish = "Finished!";
  static constexpr const char* StrNoData = "No Valid Data";
  // The build setting naming the script layer's main code image.
  static constexpr const char* SCRIPT_IMAGE_SETTING = "scriptImageName";

  // "[" + colour + "]" + str + "[-]"
  static std::string GetNetColorStr(ENetStrColor cType, const std::string& str);
  static std::string GetNetTestTypeStr(ENetTestType type);
  // The coloured state word; "" for an unknown state.
  static std::string GetNetTestStateStr(ENetTestState type);
  // The row name of an address: the first letters of a host of three or more labels (with "0"
  // after a final C of ".com", "1" of ".cn"), then the digits of the first "/digits/" path
  // segment; the fallback where no such host is found.
  static std::string GetUrlName(const std::string& url, const std::string& fallback);

  // The script layer's lists; none when it offers none.
  static std::optional<std::vector<std::string>> GetServerCDNUrls();
  static std::optional<std::vector<std::string>> GetServerSSOUrls();
  static std::optional<std::vector<std::string>> GetServerGameUrlList();
  // The script layer's game-server test: `callback(index, success)` once per address, later,
  // possibly on another thread. Nothing happens when the script layer has no such test.
  static void StartRPCNetTest(const std::vector<std::string>& urls, std::function<void(int, bool)> callback);
  static void StopRPCNetTest();
  // The script-layer class, or none (empty names, no image registered, no such class).
  static std::shared_ptr<const player::ScriptClass> GetClassTypeFromDll(const std::string& dllName,
                                                                        const std::string& className);
  // The main code image's name (the build setting), "" when unset.
  static std::string ScriptImageName();

  // The panel's entry: ShowNetTestBtn(0) is the launcher's context (Hybrid). Defined with the
  // panel (panel/HybridNetTestEntry.cpp), which builds on this model, not the other way round.
  static void ShowNetTestBtn(int type);
  static void HideNetTestBtn();
};

}  // namespace OrvelHybrid
