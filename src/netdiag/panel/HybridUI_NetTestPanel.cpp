/*
 * Runs the network diagnosis panel: it builds the models and cells on opening, starts the tests
 * one after another and shows their progress. Update starts a test when TargetId has moved past
 * TestId; the test's routine waits until its rows are final and then advances TargetId. Model
 * changes set bDirty, and the next Update copies the rows into the cells. Results that arrive late
 * are held off by weak references and by one token for the run and another for the download.
 * Stopping, closing and destroying therefore have to end both the routines and these tokens.
 */
#include "netdiag/panel/HybridUI_NetTestPanel.h"

#include <exception>

#include "bridge/GlobalBridge.h"
#include "netdiag/model/DownloadTestInfo.h"
#include "netdiag/model/GameServerTestInfo.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/model/NetSSOTestInfo.h"
#include "netdiag/sso/Hybrid_SSOTester.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/net/TextWebClient.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Table.h"

namespace OrvelHybrid {

HybridUI_NetTestPanel* HybridUI_NetTestPanel::_instance = nullptr;
ENetTestPanelType HybridUI_NetTestPanel::openType = ENetTestPanelType::Hybrid;

// Callbacks hold this weakly. OnDestroy drops the panel's reference, after which a new lock fails
// and the raw pointer is no longer reached.
struct HybridUI_NetTestPanel::Alive {
  HybridUI_NetTestPanel* panel;
};

namespace {

// The panel's UpdateGameUI: marks it for a refresh in its next frame.
struct PanelRefresh {
  // Checked before `dirty` is written, because that pointer leads into the panel itself.
  std::weak_ptr<void> alive;
  // Compared in OnDestroy, so a panel removes its own hook and leaves one that a newer panel has
  // installed.
  const HybridUI_NetTestPanel* owner;
  bool* dirty;
  void operator()() const {
    if (alive.lock()) *dirty = true;
  }
};

// The panel's RetCallback for one SSO run: called on the thread that finished a probe, it posts
// the result to the main thread, where it is applied while that run is still current.
struct SsoResultForward {
  std::function<void(std::function<void()>)> post;
  const HybridUI_NetTestPanel* owner;
  // Weak, so a callback left registered with the tester does not keep a replaced model alive. It
  // is locked in the posted function, which keeps model access on the main thread.
  std::weak_ptr<TestStateInfoBase> model;
  void operator()(int testId, int passed) const {
    post([model = model, testId, passed] {
      if (auto m = model.lock()) m->SetTestResult(testId, passed);
    });
  }
};

void SetShown(player::SceneObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

}  // namespace

HybridUI_NetTestPanel::HybridUI_NetTestPanel() : _alive(std::make_shared<Alive>(Alive{this})) {}

HybridUI_NetTestPanel::~HybridUI_NetTestPanel() = default;

HybridUI_NetTestPanel* HybridUI_NetTestPanel::Instance() {
  return _instance;
}

bool HybridUI_NetTestPanel::bPanelOpened() const {
  return UIContent && UIContent->ActiveSelf();
}

// After the last of two tests TestId stays 1 while TargetId goes to -1, which is the finished
// state. The check for an empty list is needed because there size - 1 is -1 and would equal a
// TestId of -1.
bool HybridUI_NetTestPanel::RunCompleted() const {
  return !Default && !Interrupt && !TestTypeList.empty() && TargetId == -1 &&
         TestId == static_cast<int>(TestTypeList.size()) - 1;
}

TestStateInfoBase* HybridUI_NetTestPanel::ModelOf(ENetTestType type) const {
  auto it = TestStateList.find(type);
  return it == TestStateList.end() ? nullptr : it->second.GetCurStateInfo();
}

// ---- showing and hiding ----

void HybridUI_NetTestPanel::Show(ENetTestPanelType panelType) {
  // Stored even when a panel already exists: LoadTestList reads it the next time the content is
  // opened.
  openType = panelType;
  if (_instance) return;
  player::Engine& engine = player::Engine::Current();
  std::shared_ptr<player::SceneObject> object;
  try {
    object = engine.Instantiate(TEMPLATE_NAME);
  } catch (const std::exception& e) {
    player::EngineLog::Error(std::string("network diagnosis panel: ") + e.what());
    return;
  }
  object->SetName(OBJECT_NAME);
  auto* panel = object->GetComponent<HybridUI_NetTestPanel>();
  if (!panel) {
    player::EngineLog::Error("network diagnosis panel: the template has no panel component");
    engine.Destroy(object.get());
    return;
  }
  _instance = panel;
}

void HybridUI_NetTestPanel::ShowEntry(ENetTestPanelType panelType) {
  player::Engine& engine = player::Engine::Current();
  const player::SceneObject* live = _instance ? &_instance->Object() : nullptr;
  // Destroying the live panel (at the frame's end) while Show keeps it as Instance would leave
  // none, so only the other copies go.
  std::vector<player::SceneObject*> strays;
  for (const auto& root : engine.RootObjects()) {
    root->Walk([&](player::SceneObject& object) {
      if (&object != live && !object.IsDestroyed() && object.Name() == OBJECT_NAME) strays.push_back(&object);
    });
  }
  for (player::SceneObject* stray : strays) engine.Destroy(stray);
  Show(panelType);
}

void HybridUI_NetTestPanel::Hide() {
  if (_instance) _instance->DestroyPanel();
}

void HybridUI_NetTestPanel::DestroyPanel() {
  // ClearData and ClearListItem run now rather than at the frame's end, so downloads and probes
  // stop before a following Show can create another panel.
  ClearData(true);
  ClearListItem();
  // The object goes at the frame's end; a Show before then makes a new panel.
  if (_instance == this) _instance = nullptr;
  player::Engine::Current().Destroy(&Object());
}

// ---- lifecycle ----

void HybridUI_NetTestPanel::Awake() {
  SetShown(UIContent, false);
  SetShown(UIBackGround, false);
  TestStateInfoBase::UpdateGameUI = PanelRefresh{_alive, this, &bDirty};
  if (lblTip) lblTip->SetText("");
  if (btnTxt) btnTxt->SetText(GlobalBridge::LocalizationManager_GetString2(ENTRY_TEXT_KEY));
  ClearListItem();
}

void HybridUI_NetTestPanel::Update() {
  if (TestId < TargetId) {
    // TestId catches up before the call, so a target is started once and not again in the next
    // frame.
    TestId = TargetId;
    if (TargetId >= 0 && TargetId < static_cast<int>(TestTypeList.size())) {
      TestStateInfoBase* model = ModelOf(TestTypeList[static_cast<std::size_t>(TargetId)]);
      if (model && model->stateCall) model->stateCall(*model);
    } else {
      ResetCountNum();  // nothing listed to run: the run is over rather than stuck
    }
    bDirty = true;
  }
  if (bDirty) {
    // Cleared before the refresh, so a mark set while refreshing survives until the next frame.
    bDirty = false;
    RefreshBtnState();
    UpdateTestPanel();
  }
  // Counts in each frame, dirty or not, because DownloadTest relies on it to end its wait.
  // Unscaled time keeps the limit working when game time is slowed or paused.
  if (dSupport) dSupport->CheckTimeCount(player::Engine::Current().UnscaledDeltaTime());
}

void HybridUI_NetTestPanel::OnDestroy() {
  StopAllRoutines();
  ClearSsoTesters();
  EndDownload();
  NewRun();
  // The target is found only if the hook holds a PanelRefresh. The owner test matters when a new
  // panel was made before this one's destruction, since its Awake has then replaced the hook.
  if (const auto* refresh = TestStateInfoBase::UpdateGameUI.target<PanelRefresh>();
      refresh && refresh->owner == this)
    TestStateInfoBase::UpdateGameUI = nullptr;
  // A named copy is needed: target returns a pointer into this function object, which must outlive
  // the comparison.
  const auto retCallback = Hybrid_SSOTester::RetCallback();
  if (const auto* forward = retCallback.target<SsoResultForward>(); forward && forward->owner == this)
    Hybrid_SSOTester::SetRetCallback(nullptr);
  _alive.reset();
  if (_instance == this) _instance = nullptr;
}

// ---- clicks ----

void HybridUI_NetTestPanel::OnClickBtnOpen() {
  if (bPanelOpened()) return;
  SetShown(UIContent, true);
  SetShown(UIBackGround, true);
  ClearListItem();
  // Default keeps RunCompleted false until a run is started, so a freshly opened panel shows no
  // finish text.
  Default = true;
  Interrupt = false;
  NewRun();
  // The models come first, because InitTestPanel makes one row cell for each of their rows.
  LoadTestList();
  InitTestPanel();
  TestId = -1;
  TargetId = -1;
  RefreshBtnState();
  UpdateTestPanel();
}

void HybridUI_NetTestPanel::OnClickBtnStart() {
  if (IsTesting()) return;
  Default = false;
  Interrupt = false;
  // A new run begins before the rows are reset; otherwise a result still queued from the previous
  // run could land in a row that has just become open again.
  NewRun();
  EndDownload();
  ResetTestData();
  TestId = -1;
  // With TestId at -1 this makes the next Update start test 0. If the list is empty, Update finds
  // no such index and resets both counters.
  TargetId = 0;
  RefreshBtnState();
  UpdateTestPanel();
}

void HybridUI_NetTestPanel::OnClickBtnStop() {
  const int running = TestId;
  TargetId = -1;
  // Keeps RunCompleted false even when the last test is stopped, where TestId and TargetId alone
  // would look like a finished run.
  Interrupt = true;
  if (running >= 0 && running < static_cast<int>(TestTypeList.size())) {
    auto it = TestStateList.find(TestTypeList[static_cast<std::size_t>(running)]);
    // Only the running test's rows are interrupted; rows of tests not yet reached keep their
    // waiting state.
    if (it != TestStateList.end()) it->second.DoInterrupt();
  }
  // Interrupted rows satisfy IsOver, so a routine left waiting would reach CheckNextTargetId and
  // raise TargetId from -1 to 0 again.
  StopAllRoutines();
  // Nobody waits for the download any more; the probes run out, their results are dropped.
  EndDownload();
  NewRun();
  bDirty = true;
}

void HybridUI_NetTestPanel::OnClickBtnClose() {
  // The routines stop first because they use dSupport and the lists that ClearData drops. The
  // panel object itself stays and can be opened again.
  StopAllRoutines();
  ClearData(true);
  ClearListItem();
}

void HybridUI_NetTestPanel::StartNetWorkTest() {
  TestId = -1;
  TargetId = 0;
  RefreshBtnState();
  UpdateTestPanel();
}

void HybridUI_NetTestPanel::ResetCountNum() {
  // Equal counters mean that Update has nothing to start, and a TestId of -1 also keeps a cleared
  // run from counting as completed.
  TestId = -1;
  TargetId = -1;
}

// ---- the list ----

void HybridUI_NetTestPanel::LoadTestList() {
  TestTypeList.clear();
  TestStateList.clear();
  std::shared_ptr<NetSSOTestInfo> sso;
  std::shared_ptr<DownloadTestInfo> download;
  std::shared_ptr<GameServerTestInfo> game;
  switch (openType) {
    // The launcher's context takes its CDN roots from the stored SSO answer and has no game-server
    // test; the other contexts ask the script layer for all three lists.
    case ENetTestPanelType::Hybrid:
      TestTypeList = {ENetTestType::NetWorkSSOTest, ENetTestType::DownloadResTest};
      sso = std::make_shared<NetSSOTestInfo>(ENetTestType::NetWorkSSOTest,
                                             HybridNetTestUtility::GetServerSSOUrls(), "SSOTestPoint");
      download = std::make_shared<DownloadTestInfo>(
          ENetTestType::DownloadResTest, HybridNetTestUtility::HybridCDNUrls, "/tester", "HybridUpdate");
      break;
    case ENetTestPanelType::Initial:
    case ENetTestPanelType::Login:
      TestTypeList = {ENetTestType::NetWorkSSOTest, ENetTestType::DownloadResTest,
                      ENetTestType::GameConnectTest};
      sso = std::make_shared<NetSSOTestInfo>(ENetTestType::NetWorkSSOTest,
                                             HybridNetTestUtility::GetServerSSOUrls(), "SSOTestPoint");
      download = std::make_shared<DownloadTestInfo>(ENetTestType::DownloadResTest,
                                                    HybridNetTestUtility::GetServerCDNUrls(), "/tester",
                                                    "ResBundleUpdate");
      game = std::make_shared<GameServerTestInfo>(ENetTestType::GameConnectTest,
                                                  HybridNetTestUtility::GetServerGameUrlList(), "GameServer");
      break;
  }
  // The calls hold their models weakly: a model owns its call.
  if (sso) {
    // The routine receives a shared pointer, so its model outlives a ClearData that empties
    // TestStateList during the test.
    sso->stateCall = [this, model = std::weak_ptr(sso)](TestStateInfoBase&) {
      if (auto m = model.lock()) StartRoutine(SsoTest(m));
    };
  }
  if (download) {
    download->stateCall = [this, model = std::weak_ptr(download)](TestStateInfoBase&) {
      if (auto m = model.lock()) StartRoutine(DownloadTest(m));
    };
  }
  if (game) {
    game->stateCall = [this, model = std::weak_ptr(game)](TestStateInfoBase&) {
      if (auto m = model.lock()) StartRoutine(GameServerTest(m));
    };
  }
  // A null model still gets a holder, and ModelOf then returns null for it just as for a type that
  // is not in the map.
  const std::pair<ENetTestType, std::shared_ptr<TestStateInfoBase>> models[] = {
      {ENetTestType::NetWorkSSOTest, sso},
      {ENetTestType::DownloadResTest, download},
      {ENetTestType::GameConnectTest, game}};
  for (const auto& [type, model] : models) {
    NetTestStateGatherInfo holder;
    holder.curType = type;
    if (model) holder.AddStateInfo(model);
    TestStateList[type] = std::move(holder);
  }
}

void HybridUI_NetTestPanel::InitTestPanel() {
  uiTitleList.clear();
  uiInfoDict.clear();
  if (!uiTable) return;
  player::Engine& engine = player::Engine::Current();
  for (std::size_t p = 0; p < TestTypeList.size(); ++p) {
    const ENetTestType type = TestTypeList[p];
    std::shared_ptr<player::SceneObject> object;
    try {
      object = engine.Instantiate(itemTitle, &uiTable->Object());
    } catch (const std::exception& e) {
      player::EngineLog::Error(std::string("network diagnosis panel: ") + e.what());
      // A title that cannot be made also skips the rows of its test, while the remaining tests are
      // still built.
      continue;
    }
    object->SetLocalPosition({0, 0, 0});
    object->SetLocalScale({1, 1, 1});
    auto* title = object->GetComponent<HybridUI_NetTitleItem>();
    if (!title) {
      engine.Destroy(object.get());
      continue;
    }
    title->SetActive(true);
    title->ExtraHeight1 = p > 0 ? 11 : 0;
    title->ExtraHeight2 = 0;
    title->SetTitle(HybridNetTestUtility::GetNetTestTypeStr(type));
    uiTitleList[type] = CellRef<HybridUI_NetTitleItem>{object, title};
    if (TestStateInfoBase* model = ModelOf(type)) AddSubItem(*model);
  }
  uiTable->Reposition();
  bDirty = true;
}

void HybridUI_NetTestPanel::AddSubItem(TestStateInfoBase& model) {
  // Row cells of an earlier build go to the pool first, so the loop below can reuse them and the
  // cell list starts empty.
  ReleaseCellItemByType(model.netTestType);
  auto& cells = uiInfoDict[model.netTestType];
  for (std::size_t i = 0; i < model.stateItems.size(); ++i) {
    HybridUI_NetInfoItem* cell = GetUIInfoItem(1);
    if (!cell) continue;
    cell->ExtraHeight1 = 0;
    cell->ExtraHeight2 = 0;
    cell->SetActive(true);
    // The base class returns "" here, so for models without their own GetItemName the name appears
    // with the next UpdateTestPanel, which reads the row directly.
    cell->SetTestName(model.GetItemName(static_cast<int>(i)));
    cell->SetTestState("");
    cells.push_back(CellRef<HybridUI_NetInfoItem>{cell->Object().weak_from_this(), cell});
  }
  // The spacer after the rows: tracked with them, destroyed (not pooled) when they are released.
  if (HybridUI_NetInfoItem* spacer = GetUIInfoItem(2)) {
    spacer->SetActive(true);
    spacer->SetTestName("");
    spacer->SetTestState("");
    _spacers[model.netTestType].push_back(
        CellRef<HybridUI_NetInfoItem>{spacer->Object().weak_from_this(), spacer});
  }
}

HybridUI_NetInfoItem* HybridUI_NetTestPanel::GetUIInfoItem(int kind) {
  // A spacer never takes a pooled row cell (nor goes to the pool).
  while (kind == 1 && !uiInfoPool.empty()) {
    // Copied because pop_back destroys the element. References whose object is gone are discarded
    // until a live cell turns up or the pool is empty.
    CellRef<HybridUI_NetInfoItem> pooled = uiInfoPool.back();
    uiInfoPool.pop_back();
    if (HybridUI_NetInfoItem* cell = pooled.Get()) {
      // Back to the end of the table, so rows keep their order.
      cell->Object().SetParent(nullptr);
      cell->Object().SetParent(&uiTable->Object());
      return cell;
    }
  }
  if (!uiTable) return nullptr;
  player::Engine& engine = player::Engine::Current();
  std::shared_ptr<player::SceneObject> object;
  try {
    object = engine.Instantiate(kind == 1 ? itemInfo : spaceInfo, &uiTable->Object());
  } catch (const std::exception& e) {
    player::EngineLog::Error(std::string("network diagnosis panel: ") + e.what());
    return nullptr;
  }
  object->SetLocalPosition({0, 0, 0});
  object->SetLocalScale({1, 1, 1});
  auto* cell = object->GetComponent<HybridUI_NetInfoItem>();
  // The object is destroyed but the null cell is still returned, so callers have to test the
  // result.
  if (!cell) engine.Destroy(object.get());
  return cell;
}

// Row cells are hidden and pooled for reuse, and spacers are destroyed. Clearing the list after
// pooling keeps a cell from being both in use and in the pool.
void HybridUI_NetTestPanel::ReleaseCellItemByType(ENetTestType type) {
  auto it = uiInfoDict.find(type);
  if (it != uiInfoDict.end()) {
    for (const auto& ref : it->second) {
      if (HybridUI_NetInfoItem* cell = ref.Get()) {
        cell->SetActive(false);
        uiInfoPool.push_back(ref);
      }
    }
    it->second.clear();
  }
  auto spacers = _spacers.find(type);
  if (spacers != _spacers.end()) {
    for (const auto& ref : spacers->second)
      if (HybridUI_NetInfoItem* cell = ref.Get()) player::Engine::Current().Destroy(&cell->Object());
    _spacers.erase(spacers);
  }
}

void HybridUI_NetTestPanel::ReleaseAllCellItem() {
  // Call this while TestTypeList still names the shown types; the clear below would drop the cells
  // of other types without pooling them.
  for (ENetTestType type : TestTypeList) ReleaseCellItemByType(type);
  uiInfoDict.clear();
}

// Cells in use and pooled cells are separate sets, so each object is destroyed once. The
// containers are emptied at once because the objects themselves may last until the frame's end.
void HybridUI_NetTestPanel::ClearListItem() {
  player::Engine& engine = player::Engine::Current();
  auto destroy = [&engine](const auto& ref) {
    if (auto* cell = ref.Get()) engine.Destroy(&cell->Object());
  };
  for (const auto& [type, ref] : uiTitleList) destroy(ref);
  for (const auto& [type, cells] : uiInfoDict)
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) destroy(*it);
  for (const auto& [type, cells] : _spacers)
    for (const auto& ref : cells) destroy(ref);
  for (const auto& ref : uiInfoPool) destroy(ref);
  uiInfoPool.clear();
  uiTitleList.clear();
  uiInfoDict.clear();
  _spacers.clear();
}

// ---- running ----

void HybridUI_NetTestPanel::CheckNextTargetId(bool bContinue, bool /*bNextType*/) {
  if (bContinue) {
    bDirty = true;
    // With two tests TargetId goes from 0 to 1, and then 2 reaches the list size and becomes -1.
    // TestId is left at 1, which RunCompleted needs to recognise the end.
    ++TargetId;
    if (TargetId >= static_cast<int>(TestTypeList.size())) TargetId = -1;
  } else {
    ResetCountNum();
  }
}

void HybridUI_NetTestPanel::RefreshBtnState() {
  if (btnStart) btnStart->Object().SetActive(!IsTesting());
  if (btnStop) btnStop->Object().SetActive(IsTesting());
}

void HybridUI_NetTestPanel::UpdateTestPanel() {
  for (ENetTestType type : TestTypeList) {
    TestStateInfoBase* model = ModelOf(type);
    auto cells = uiInfoDict.find(type);
    if (!model || cells == uiInfoDict.end()) continue;
    // Cells are made when the panel opens, while a model may later replace its rows, so the
    // smaller count bounds both accesses.
    const std::size_t rows = std::min(model->stateItems.size(), cells->second.size());
    for (std::size_t i = 0; i < rows; ++i) {
      HybridUI_NetInfoItem* cell = cells->second[i].Get();
      if (!cell) continue;
      cell->SetTestName(model->stateItems[i].Name);
      cell->SetTestState(model->stateItems[i].GetStateStr());
    }
  }
  if (!lblTip) return;
  // The order matters: a run in progress outranks an earlier interruption, and the finish text is
  // considered last.
  if (IsTesting()) {
    lblTip->SetText(HybridNetTestUtility::StrTesting);
  } else if (Interrupt) {
    lblTip->SetText(HybridNetTestUtility::StrInterrupt);
  } else {
    lblTip->SetText(RunCompleted() ? HybridNetTestUtility::StrFinish : "");
  }
}

void HybridUI_NetTestPanel::ResetTestData() {
  for (auto& [type, holder] : TestStateList) holder.ResetData();
}

void HybridUI_NetTestPanel::ClearData(bool bClose) {
  ResetCountNum();
  ClearSsoTesters();
  EndDownload();
  NewRun();
  // DownloadTest treats a missing dSupport as the end of its wait, so it may be dropped while that
  // routine still exists.
  dSupport.reset();
  if (bClose) {
    SetShown(UIContent, false);
    SetShown(UIBackGround, false);
  }
  TestTypeList.clear();
  TestStateList.clear();
}

void HybridUI_NetTestPanel::ClearSsoTesters() {
  Hybrid_SSOTester::Clear();
}

void HybridUI_NetTestPanel::EndDownload() {
  // The token changes before the abort, so a completion reported during or after Abort no longer
  // matches and is ignored.
  ++_downloadToken;
  if (_download) _download->Abort();
  _download.reset();
}

// The engine is asked for its main-thread context here, so the returned function can be called
// from another thread without touching the panel. The token is compared when the posted work runs,
// which also drops results queued before a stop.
std::function<void(std::function<void()>)> HybridUI_NetTestPanel::PostForRun(std::uint64_t token) {
  std::weak_ptr<Alive> alive = _alive;
  std::weak_ptr<player::MainThreadContext> mainThread = player::Engine::Current().MainThreadPtr();
  return [alive, mainThread, token](std::function<void()> apply) {
    player::PostIfAlive(mainThread, [alive, token, apply = std::move(apply)] {
      auto live = alive.lock();
      if (live && live->panel->_runToken == token) apply();
    });
  };
}

player::Routine HybridUI_NetTestPanel::SsoTest(std::shared_ptr<NetSSOTestInfo> model) {
  // Taken before the first wait, so it identifies the run that started this routine even if
  // another begins meanwhile.
  const std::uint64_t token = _runToken;
  model->SetAllItemsState(ENetTestState::TESTING);
  co_await HybridNetTestUtility::_GENERAL_SPAN;
  if (!model->testUrls) {
    model->SetAllItemsState(ENetTestState::FAILED);
    CheckNextTargetId(true, true);
    co_return;
  }
  // The previous run's probes end here; their results carry that run's token and are dropped.
  ClearSsoTesters();
  // SsoResultForward uses the tester's id as row index, so numbering restarts at 0 for each run.
  // The callback is in place before the probes start.
  Hybrid_SSOTester::TestId = 0;
  Hybrid_SSOTester::SetRetCallback(SsoResultForward{PostForRun(token), this, model});
  Hybrid_SSOTester::Init(*model->testUrls);
  co_await HybridNetTestUtility::_GENERAL_SPAN;
  Hybrid_SSOTester::TestUrls();
  co_await player::WaitUntil([model] { return model->IsOver(); });
  CheckNextTargetId(true, true);
}

player::Routine HybridUI_NetTestPanel::DownloadTest(std::shared_ptr<DownloadTestInfo> model) {
  co_await HybridNetTestUtility::_GENERAL_SPAN;
  if (!model->testUrls) {
    model->SetAllItemsState(ENetTestState::FAILED);
    CheckNextTargetId(true, true);
    co_return;
  }
  // A copy, so the list and its indices stay fixed across the waits below.
  const std::vector<std::string> urls = *model->testUrls;
  for (std::size_t index = 0; index < urls.size(); ++index) {
    const int i = static_cast<int>(index);
    model->SetUrlIsTesting(i);
    UpdateTestPanel();
    if (dSupport) {
      dSupport->SetNewUrl(urls[index]);
    } else {
      dSupport = std::make_unique<DownloadSupport>(urls[index]);
    }
    EndDownload();  // a download still under way is superseded
    // Read after EndDownload, which has just raised the token; an earlier value would make this
    // download's own result look outdated.
    const std::uint64_t token = _downloadToken;
    // Set after SetNewUrl or the constructor, since both reset it to false and the wait below
    // would end at once.
    dSupport->downloading = true;
    dSupport->timestampStart = static_cast<double>(player::Engine::Current().GetClock().UtcTicks());
    {
      // The client goes at the end of this block; the download goes on.
      player::TextWebClient client;
      std::weak_ptr<Alive> alive = _alive;
      _download =
          client.DownloadStringAsync(urls[index], [alive, token](const player::TextDownloadResult& result) {
            if (auto live = alive.lock()) live->panel->OnDownloadComplete(token, result);
          });
    }
    // A failure ends the wait early, but an arrived text does not: a download done after 1 s still
    // waits until the counted time exceeds 4 s.
    co_await player::WaitUntil([this] { return !dSupport || !dSupport->downloading; });
    if (dSupport && !dSupport->ResultString.empty()) {
      model->SetTestResult(i, ENetTestState::SUCCESS);
      // The speed uses the arrival time rather than the length of the wait: 2048 bytes in
      // 5,000,000 ticks, or 0.5 s, are 4 KiB/s. An empty text is treated as a failure above.
      model->SetDownloadTime(i, static_cast<std::int64_t>(dSupport->GetDownloadTime()),
                             dSupport->ResultString.size());
    } else {
      model->SetTestResult(i, ENetTestState::FAILED);
    }
    _download.reset();
  }
  co_await player::WaitUntil([model] { return model->IsOver(); });
  CheckNextTargetId(true, true);
}

void HybridUI_NetTestPanel::OnDownloadComplete(std::uint64_t token,
                                               const player::TextDownloadResult& result) {
  // Without this check a late answer for one URL could be credited to the next, because both share
  // dSupport.
  if (!dSupport || token != _downloadToken) return;
  if (!result.ok) {
    dSupport->downloading = false;
    dSupport->downloadSuccess = false;
    return;
  }
  // `downloading` stays true on success; DownloadTest reads the text and the arrival time once
  // CheckTimeCount has ended the wait.
  dSupport->ResultString = result.text;
  dSupport->timestampComplete = static_cast<double>(result.arrivalTicks);
}

player::Routine HybridUI_NetTestPanel::GameServerTest(std::shared_ptr<GameServerTestInfo> model) {
  const std::uint64_t token = _runToken;
  co_await HybridNetTestUtility::_GENERAL_SPAN;
  if (!model->testUrls) {
    model->SetAllItemsState(ENetTestState::FAILED);
    CheckNextTargetId(true, true);
    co_return;
  }
  auto post = PostForRun(token);
  std::weak_ptr<TestStateInfoBase> weakModel = model;
  HybridNetTestUtility::StartRPCNetTest(*model->testUrls, [post, weakModel](int index, bool success) {
    post([weakModel, index, success] {
      if (auto m = weakModel.lock()) m->SetTestResult(index, success ? 1 : 0);
    });
  });
  // Set after the start, yet a row that already has its result keeps it, because only open rows
  // take the new state.
  model->SetAllItemsState(ENetTestState::TESTING);
  UpdateTestPanel();
  co_await player::WaitUntil([model] { return model->IsOver(); });
  CheckNextTargetId(true, true);
}

}  // namespace OrvelHybrid
