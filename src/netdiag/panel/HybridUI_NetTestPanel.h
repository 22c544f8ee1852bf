#pragma once
// The network diagnosis panel: while it exists it shows an entry button; the button opens a body
// with the list of tests, Start, Stop and Close and a one-line tip. Start runs the tests one after
// the other: the SSO test (every SSO base URL probed), the download test (the text at every CDN
// root + "/tester", its speed measured) and, in the script layer's contexts, the game-server test
// (the script layer's). Every tested address has a row with its name and its state or speed.
//
// One panel at a time (Instance). It belongs to the scene it was shown in and goes with it;
// however it is destroyed, it stops its routines and probes and leaves no static of its own
// behind. Its object template "HybridUI_NetTestPanel" is built in code (NetTestPanelTemplate.h).
//
// Main thread only. Results from other threads (SSO probes, the script layer's test) and the
// download's completion are posted to the main thread; each carries the token of its run (a
// download its own) and is dropped unless that run is still the current one, so a late result
// never marks another run's rows.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netdiag/model/NetTestEnums.h"
#include "netdiag/model/NetTestStateGatherInfo.h"
#include "netdiag/panel/DownloadSupport.h"
#include "netdiag/panel/HybridUI_NetCells.h"
#include "player/Routine.h"
#include "player/SceneComponent.h"

namespace player {
class TextDownload;
struct TextDownloadResult;
}  // namespace player

namespace ui {
class Button;
class Label;
class ScrollView;
class Table;
}  // namespace ui

namespace OrvelHybrid {

class DownloadTestInfo;
class GameServerTestInfo;
class NetSSOTestInfo;

class HybridUI_NetTestPanel : public player::SceneComponent {
 public:
  static constexpr const char* TEMPLATE_NAME = "HybridUI_NetTestPanel";
  // The name of the panel's object (and of any stray copy ShowNetTestBtn removes).
  static constexpr const char* OBJECT_NAME = "HybridUI_NetTestPanel";
  static constexpr const char* ENTRY_TEXT_KEY = "network_detection";

  HybridUI_NetTestPanel();
  ~HybridUI_NetTestPanel() override;

  // Set by the template.
  player::SceneObject* UIContent = nullptr;
  ui::Label* lblTip = nullptr;
  ui::Button* btnClose = nullptr;
  ui::Button* btnStart = nullptr;
  ui::Button* btnStop = nullptr;
  ui::Button* btnOpen = nullptr;
  ui::ScrollView* scrollView = nullptr;
  std::string itemTitle;  // object templates of the three cells
  std::string itemInfo;
  std::string spaceInfo;
  player::SceneObject* UIBackGround = nullptr;
  ui::Table* uiTable = nullptr;
  ui::Label* btnTxt = nullptr;

  std::map<ENetTestType, CellRef<HybridUI_NetTitleItem>> uiTitleList;
  std::map<ENetTestType, std::vector<CellRef<HybridUI_NetInfoItem>>> uiInfoDict;
  std::vector<CellRef<HybridUI_NetInfoItem>> uiInfoPool;

  std::vector<ENetTestType> TestTypeList;
  std::map<ENetTestType, NetTestStateGatherInfo> TestStateList;
  int TestId = -1;
  int TargetId = 0;
  bool bDirty = false;
  static ENetTestPanelType openType;
  bool Default = true;
  bool Interrupt = false;
  std::unique_ptr<DownloadSupport> dSupport;

  // The one panel, or none.
  static HybridUI_NetTestPanel* Instance();
  static bool Shown() { return Instance() != nullptr; }
  bool bPanelOpened() const;
  bool IsTesting() const { return TargetId >= 0 && TestId == TargetId; }
  bool Finished() const { return Default || Interrupt ? false : TestId < 0; }
  // The last run went through every listed test (the tip says "Finished!").
  bool RunCompleted() const;

  // Sets the context; makes the panel from its template when there is none. A missing template,
  // or one without this component, leaves no panel (a later Show tries again).
  static void Show(ENetTestPanelType panelType);
  // HybridNetTestUtility.ShowNetTestBtn: removes every other object named OBJECT_NAME, then Show.
  static void ShowEntry(ENetTestPanelType panelType);
  static void Hide();

  void OnClickBtnOpen();
  void OnClickBtnStart();
  void OnClickBtnStop();
  void OnClickBtnClose();
  void StartNetWorkTest();
  void ResetCountNum();
  void ReleaseAllCellItem();

  // The model of a listed test, or none.
  TestStateInfoBase* ModelOf(ENetTestType type) const;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Alive;  // what posted results hold weakly

  void LoadTestList();
  void InitTestPanel();
  void AddSubItem(TestStateInfoBase& model);
  HybridUI_NetInfoItem* GetUIInfoItem(int kind);
  void ReleaseCellItemByType(ENetTestType type);
  void ClearListItem();
  void CheckNextTargetId(bool bContinue, bool bNextType);
  void RefreshBtnState();
  void UpdateTestPanel();
  void ResetTestData();
  void ClearData(bool bClose);
  void DestroyPanel();
  void ClearSsoTesters();
  void EndDownload();
  void NewRun() { ++_runToken; }

  player::Routine SsoTest(std::shared_ptr<NetSSOTestInfo> model);
  player::Routine DownloadTest(std::shared_ptr<DownloadTestInfo> model);
  player::Routine GameServerTest(std::shared_ptr<GameServerTestInfo> model);
  void OnDownloadComplete(std::uint64_t token, const player::TextDownloadResult& result);
  // Runs `apply` on the main thread if this panel lives and `token` is still its run.
  std::function<void(std::function<void()>)> PostForRun(std::uint64_t token);

  std::map<ENetTestType, std::vector<CellRef<HybridUI_NetInfoItem>>> _spacers;
  std::uint64_t _runToken = 0;
  std::uint64_t _downloadToken = 0;
  std::shared_ptr<player::TextDownload> _download;
  std::shared_ptr<Alive> _alive;
  static HybridUI_NetTestPanel* _instance;
};

}  // namespace OrvelHybrid
