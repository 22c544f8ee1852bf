/*
 * Drives the launcher scene from its start to the start-up routine and provides what the data
 * stages share: retry dialog, progress state, log labels and the list of download roots. Start
 * fixes the local paths and the error reporter, then runs StartUp, which makes the local folder
 * before it either enters the initial scene or hands over to HybridStartup. A failed step goes
 * through ChooseFinishOrNot, which posts a report and resumes the step through its callback. Roots
 * are set first and then selected by ToggleRemoteDataRoot, since no root is current until the
 * first toggle.
 */
#include "launcher/start/HybridStart.h"

#include <algorithm>
#include <cstdio>

#include "bridge/platform/BaseDefine_Split.h"
#include "bridge/sdk/AIhelpService.h"
#include "data/util/Format.h"
#include "launcher/config/ResPathDefine.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/config/StartupCheck.h"
#include "launcher/identity/HybridDuplicate.h"
#include "launcher/report/HybridErrorPoster.h"
#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/ui/HybridUI_MessageBox.h"
#include "launcher/ui/Multilanguage.h"
#include "player/Application.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"

namespace OrvelHybrid {

std::string HybridStart::_LOCAL_MANIFEST_PATH;
std::string HybridStart::_LOCAL_DATA_PATH;
// Set at the end of HybridStartup and kept for the process, so a later start of the component
// skips the query, update and loading stages.
bool HybridStart::_loadFinished = false;
std::int64_t HybridStart::UserId = 0;
const std::array<float, 4> HybridStart::_BUTTON_GREEN = {0.6f, 0.918f, 0.396f, 1.0f};
const std::array<float, 4> HybridStart::_BUTTON_BLUE = {0.396f, 0.51f, 0.918f, 1.0f};

namespace {
// A function-local static is built on first use, so a sink can be set whatever the order of static
// initialisation.
HybridStart::LogSink& Sink() {
  static HybridStart::LogSink sink;
  return sink;
}
}  // namespace

HybridStart::HybridStart() = default;
HybridStart::~HybridStart() = default;

void HybridStart::SetLogSink(LogSink sink) {
  Sink() = std::move(sink);
}

void HybridStart::Log(const std::string& log, LogLevel level) const {
  // Calling an empty std::function would throw, so without a sink the text is dropped here.
  if (Sink()) Sink()(log, level);
}

void HybridStart::Start() {
  // The launcher never starts on a configuration it cannot use.
  if (const std::vector<std::string> problems = StartupCheck::Problems(); !problems.empty()) {
    for (const std::string& problem : problems) player::EngineLog::Error("start-up check: " + problem);
    // No routine has been started yet, so the launcher stays in this scene with only the log lines
    // as a trace.
    return;
  }
  const std::string hybridId = RuntimeData::HybridID();
  player::EngineLog::Info("HybridID: " + hybridId);
  _LOCAL_MANIFEST_PATH = player::Application::PersistentDataPath() + "/" + hybridId + "_cli";
  _LOCAL_DATA_PATH = player::Application::PersistentDataPath() + "/" + hybridId + "_cld";
  // The report's "d_id" follows the device bridge's rule (its own cache and host class).
  HybridErrorPoster::SetDeviceIdSource([] { return BaseDefine_Split::GetDeviceId(); });
  HybridErrorPoster::KeepQueueIn(player::Application::PersistentDataPath() + "/" + kReportQueueFileName);
  // Comes last because the stages read the two static paths, and their failures post through the
  // reporter set up above.
  StartRoutine(StartUp());
}

player::Routine HybridStart::StartUp() {
  co_await MakeLocalFolder();
  if (_loadFinished) {
    HybridSceneChanger::StartEnterInitial();
    co_return;
  }
  co_await HybridStartup();
}

player::Routine HybridStart::MakeLocalFolder() {
  for (;;) {
    std::string failure;
    try {
      ResPathDefine::InitPaths();
      co_return;
    } catch (const std::exception& e) {
      // The text is copied out because co_await is not allowed inside a catch handler; the dialog
      // is awaited after it, and then the loop tries again.
      failure = e.what();
    }
    player::EngineLog::Error("local resource folder not made: " + failure);
    co_await datastage::AskTryAgain(*this, "[HT-017] make local folder failed", failure);
  }
}

void HybridStart::OnEnable() {
  // The handler captures this component, so OnDisable has to clear it before the component goes
  // away.
  HybridChoose = [this](const std::string& error, std::function<void(bool)> callback,
                        const std::string& extend) { ChooseFinishOrNot(error, std::move(callback), extend); };
}

void HybridStart::OnDisable() {
  HybridChoose = nullptr;
}

void HybridStart::SetRemoteDataRoots(std::vector<std::string> urls) {
  if (!urls.empty()) {
    // Trailing separators go first, so "root/" and "root" both become "root/android".
    for (auto& url : urls) {
      while (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
      url += "/android";
    }
    _remoteDataRoots = std::move(urls);
  }
  // Tests the stored list, not the argument: an empty argument keeps the earlier roots, and
  // "__EMPTY__" appears only if there were none.
  if (_remoteDataRoots && !_remoteDataRoots->empty()) {
    _rdrCount = static_cast<int>(_remoteDataRoots->size());
    _rdrDesc.clear();
    for (std::size_t i = 0; i < _remoteDataRoots->size(); ++i)
      _rdrDesc += (i ? "," : "") + (*_remoteDataRoots)[i];
  } else {
    _rdrCount = 0;
    _rdrDesc = "__EMPTY__";
  }
}

const std::string& HybridStart::CurrentRemoteDataRoot() const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string none;
  if (!_remoteDataRoots || _currentRemoteDataRootIndex < 0 ||
      _currentRemoteDataRootIndex >= static_cast<int>(_remoteDataRoots->size()))
    return none;
  return (*_remoteDataRoots)[static_cast<std::size_t>(_currentRemoteDataRootIndex)];
}

void HybridStart::ToggleRemoteDataRoot() {
  // The index starts at -1, so with two roots successive calls give 0, 1, 0. Without roots it
  // settles at 0, which CurrentRemoteDataRoot answers with an empty string.
  ++_currentRemoteDataRootIndex;
  if (_currentRemoteDataRootIndex >= _rdrCount) _currentRemoteDataRootIndex = 0;
}

HybridUI_MessageBox* HybridStart::ShowMesshageBox(const std::string& message,
                                                  const std::vector<ButtonInfo>& buttons) {
  auto& engine = player::Engine::Current();
  auto object = engine.Instantiate(_messageBoxTemplate, _uiRoot);
  object->SetActive(true);
  object->SetLocalScale({1, 1, 1});
  auto* box = object->GetComponent<HybridUI_MessageBox>();
  // If the template carries no message box component, nothing is initialised and the caller gets
  // null.
  if (box) box->Init(message, buttons);
  return box;
}

void HybridStart::ChooseFinishOrNot(const std::string& error, std::function<void(bool)> callback,
                                    const std::string& errorExtend) {
  ChooseFinishOrNot(error, std::move(callback), errorExtend, "");
}

void HybridStart::ChooseFinishOrNot(const std::string& error, std::function<void(bool)> callback,
                                    const std::string& errorExtend, const std::string& detail) {
  HybridErrorPoster::PostError(1, GetUserId(), error, errorExtend);
  ButtonInfo contact;
  contact.BGColor = {_BUTTON_BLUE[0], _BUTTON_BLUE[1], _BUTTON_BLUE[2], _BUTTON_BLUE[3]};
  contact.Text = Multilanguage::GetString("ContactOfficial");
  // This button neither closes the box nor runs the callback, so the failed step keeps waiting for
  // "TryAgain".
  contact.Callback = [](HybridUI_MessageBox&) { AIhelpService::Instance().ShowFAQs("", "", "", "", "", ""); };
  ButtonInfo again;
  again.BGColor = {_BUTTON_GREEN[0], _BUTTON_GREEN[1], _BUTTON_GREEN[2], _BUTTON_GREEN[3]};
  again.Text = Multilanguage::GetString("TryAgain");
  again.Callback = [callback](HybridUI_MessageBox& box) {
    player::Engine::Current().Destroy(&box.Object());
    // False is the only value this dialog passes on, and it means that the step should go on
    // trying.
    if (callback) callback(false);
  };
  const std::string shown = detail.empty() ? error : error + "\n" + detail;
  ShowMesshageBox(shown + "\n" + Multilanguage::GetString("ClientError"), {contact, again});
}

void HybridStart::SetProcess(const std::string& log, float process) {
  if (_progressBar) _progressBar->SetValue(process);
  // Replacing the whole status also clears the byte counts of an earlier download.
  _status = Status{log, 0, 0};
}

void HybridStart::SetDownloadProgress(std::uint64_t done, std::uint64_t total, float from, float to) {
  _status.bytesDone = done;
  _status.bytesTotal = total;
  // The bytes are already noted above; an unknown total of 0 leaves the bar alone and avoids a
  // division by zero.
  if (!_progressBar || total == 0) return;
  // Capped at 1 when more arrives than expected. For example, 50 of 200 bytes between 0.5 and 0.7
  // gives a share of 0.25 and a bar value of 0.55.
  const double share = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const float value = from + static_cast<float>(share) * (to - from);
  if (value > _progressBar->Value()) _progressBar->SetValue(value);
}

ui::Label* HybridStart::GetItem() {
  ui::Label* label = nullptr;
  if (!_itemCache.empty()) {
    label = _itemCache.front();
    _itemCache.pop_front();
  } else {
    auto& engine = player::Engine::Current();
    auto object =
        _logItem.empty() ? engine.CreateObject("log", _logTable) : engine.Instantiate(_logItem, _logTable);
    object->SetLocalScale({1, 1, 1});
    label = object->GetComponent<ui::Label>();
    if (!label) label = object->AddComponent<ui::Label>();
  }
  char name[16];
  // Names count down from "99999999" to "99999998" and so on, so a newer label sorts before an
  // older one as text.
  std::snprintf(name, sizeof name, "%08d", _id);
  label->Object().SetName(name);
  --_id;
  label->Object().SetActive(true);
  return label;
}

ui::Label* HybridStart::LatestItem() {
  if (!_latesItem) {
    _latesItem = GetItem();
    // Replaces the number GetItem gave; "0" sorts ahead of the labels numbered from 99999999 down.
    _latesItem->Object().SetName("0");
  }
  return _latesItem;
}

std::string HybridStart::GetUserId() const {
  std::string id = std::to_string(UserId);
  if (id == "0") {
    const std::string path = player::Application::PersistentDataPath() + "/" + userFile;
    // Opened only to see whether the file exists, and closed before LoadFromFile reads it. Without
    // the file the result stays "0".
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      id = HybridDuplicate::ExtractUID(HybridDuplicate::LoadFromFile(path));
    }
  }
  return id;
}

}  // namespace OrvelHybrid
