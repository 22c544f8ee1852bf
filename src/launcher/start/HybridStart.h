#pragma once
// The launcher scene's start component: runs the start-up routine that takes the app from a cold
// start to the game's initial scene, one stage after another, turning every failed stage into the
// choice dialog (retry or contact support) and an error report. Main thread only.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/ByteBlock.h"
#include "data/crypto/Ed25519.h"
#include "data/manifest/HybridManifest.h"
#include "data/manifest/ReleaseStatement.h"
#include "launcher/HybridChoice.h"
#include "launcher/start/ManifestParser.h"
#include "launcher/start/PatchList.h"
#include "launcher/start/SsoAnswer.h"
#include "player/Routine.h"
#include "player/SceneComponent.h"

namespace OrvelHot {
class MemoryStream;
}

namespace ui {
class Label;
class ProgressBar;
struct Rgba;
}  // namespace ui

namespace OrvelHybrid {

class HybridDataOperator;
class HybridWebDataReader;
class HybridUI_MessageBox;
struct ButtonInfo;

class HybridStart : public player::SceneComponent {
 public:
  using RespondObject = HybridStartRespondObject;
  using ChooseCallback = HybridChoice::Callback;
  enum class LogLevel { Info, Warning, Error };

  HybridStart();
  ~HybridStart() override;

  // Set by whoever builds the launcher scene.
  player::SceneObject* _logTable = nullptr;
  std::string _logItem;                                     // object template of one log line
  std::string _messageBoxTemplate = "HybridUI_MessageBox";  // object template of the message box
  player::SceneObject* _uiRoot = nullptr;
  ui::ProgressBar* _progressBar = nullptr;

  // Process-wide state.
  static std::string _LOCAL_MANIFEST_PATH;
  static std::string _LOCAL_DATA_PATH;
  static bool _loadFinished;
  static inline ChooseCallback& HybridChoose = HybridChoice::Current;
  static std::int64_t UserId;
  static constexpr const char* userFile = "uvid.bin";
  static const std::array<float, 4> _BUTTON_GREEN;
  static const std::array<float, 4> _BUTTON_BLUE;

  // Remote data roots.
  void SetRemoteDataRoots(std::vector<std::string> urls);
  const std::string& CurrentRemoteDataRoot() const;
  void ToggleRemoteDataRoot();
  const std::optional<std::vector<std::string>>& RemoteDataRoots() const { return _remoteDataRoots; }
  int RdrCount() const { return _rdrCount; }
  const std::string& RdrDesc() const { return _rdrDesc; }
  int CurrentRemoteDataRootIndex() const { return _currentRemoteDataRootIndex; }

  // Dialogs and progress.
  void ChooseFinishOrNot(const std::string& error, std::function<void(bool)> callback,
                         const std::string& errorExtend);
  // The same dialog with `detail` (a text of the player's language) shown between the error and
  // the "ClientError" text; the report carries `error` and `errorExtend` only.
  void ChooseFinishOrNot(const std::string& error, std::function<void(bool)> callback,
                         const std::string& errorExtend, const std::string& detail);
  HybridUI_MessageBox* ShowMesshageBox(const std::string& message, const std::vector<ButtonInfo>& buttons);
  // Sets the progress bar to `process`; `log` names the step it begins, for CurrentStatus().
  void SetProcess(const std::string& log, float process);
  // What the launcher is doing, for a front end that shows more than the bar (the desktop
  // player's status line): the step the bar was last set for, and inside a download step the
  // bytes received so far (a resumed download counts what it had) and the bytes expected.
  struct Status {
    std::string step;  // "" before the first step
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // 0 outside a download
  };
  const Status& CurrentStatus() const { return _status; }
  // Inside the download step whose value is `from` and whose next step's value is `to`: moves the
  // bar between them with the bytes (never back), and notes the bytes for CurrentStatus().
  void SetDownloadProgress(std::uint64_t done, std::uint64_t total, float from, float to);
  void Log(const std::string& log, LogLevel level = LogLevel::Info) const;
  ui::Label* GetItem();
  ui::Label* LatestItem();

  // Identity as the launcher reports it.
  std::string GetUserId() const;

  std::shared_ptr<HybridManifest> LocalManifest() const { return _localManifest; }
  void SetLocalManifest(std::shared_ptr<HybridManifest> manifest) { _localManifest = std::move(manifest); }

  // The start-up routine.
  player::Routine HybridStartup();
  // The local resource folder (ResPathDefine::InitPaths); when it cannot be made, the choice
  // dialog "[HT-017]" (with the failure as its extended text) and on "TryAgain" the next try.
  player::Routine MakeLocalFolder();
  // The file in the persistent data folder that keeps the error reports not yet delivered.
  static constexpr const char* kReportQueueFileName = "error_reports.jsonl";

  // The data stages: the local pair, the update from the CDN, and the loading of the code images.
  player::Routine PrepareLocalData();
  player::Routine UpdateHybridData();
  player::Routine LoadData();
  // Reads a stored file, decrypts it and hands the plain bytes to onSuccess (which may reject them).
  player::Routine LoadSafeFile(std::string pathToFile, std::string dataHashIn, std::string dataHashOut,
                               std::function<bool(const ByteBlock&)> onSuccess);
  // The MD5 text of the file at `path`, or `defaultResult`.
  static std::string GetMD5Safe(const std::string& path, const std::string& defaultResult);

  // ---- Data stages: additions (LocalData.cpp, UpdateData.cpp, LoadData.cpp) ----
  // Reads `items` from `ms` one at a time on a worker task, in order, and hands each to
  // onDataLoaded (which may reject it); a failing item is tried again, and after three failed
  // tries in a row the choice dialog ("[HT-016]") waits for "TryAgain". `ms` is shared with the
  // task and not touched by the main thread while the task runs.
  player::Routine DoLoadData(std::shared_ptr<OrvelHot::MemoryStream> ms, HybridManifestItems items,
                             std::function<bool(int index, const Bytes& bytes)> onDataLoaded);
  // ---- end of the data stages' additions ----

  // Where the launcher's diagnostic texts go; none by default (they are composed and dropped).
  using LogSink = std::function<void(const std::string&, LogLevel)>;
  static void SetLogSink(LogSink sink);

  // The query text of the SSO query, built from the channel, version and identity values.
  static std::string BuildQueryText();
  // The answer check of the SSO query; true when roots were taken from it.
  bool CheckSsoAnswer(HybridWebDataReader& reader);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // What the component runs when it starts: the local folder, then the start-up routine (or, after
  // a completed run in this process, the scene entry at once).
  player::Routine StartUp();
  player::Routine WaitForNetwork();
  player::Routine ProbeSso();
  player::Routine QuerySso();

  // ---- Data stages: private additions ----
  // LoadSafeFile, and when onCheckRetry is set, "TryAgain" of the "[HT-015]" dialog calls it and
  // ends the read (instead of decrypting the same bytes again).
  player::Routine LoadSafeFileWith(std::string pathToFile, std::string dataHashIn, std::string dataHashOut,
                                   std::function<bool(const ByteBlock&)> onSuccess,
                                   std::function<void()> onCheckRetry);
  // A retry runner's choice: the launcher's dialog with `error` and `extend`, whose "TryAgain"
  // lets the runner go on.
  std::function<void(const std::string&, std::function<void(bool)>)> Choice(std::string error,
                                                                            std::string extend = "");
  // The choice dialog that ends a retry runner on "TryAgain" after `onTryAgain` ran, for the
  // failures that the same bytes would only repeat.
  std::function<void(const std::string&, std::function<void(bool)>)> ChooseThenLeave(
      std::string error, std::string extend, std::function<void()> onTryAgain);
  // LoadSafeFile as a value: the plain bytes that `accept` took (any, without one), or none when
  // the file is missing.
  player::ValueRoutine<ByteBlock> LoadSafeBytes(std::string pathToFile, std::string dataHashIn,
                                                std::string dataHashOut,
                                                std::function<bool(const ByteBlock&)> accept = {});
  // A stored manifest file read back and parsed; none when the file is missing.
  player::ValueRoutine<std::shared_ptr<HybridManifest>> LoadManifestFile(std::string pathToFile,
                                                                         ManifestRequirement required);

  // The steps of UpdateHybridData.
  struct LatestManifest {
    ByteBlock data;                             // as downloaded (stored form): what gets saved
    std::shared_ptr<HybridManifest> manifest;   // decrypted and parsed, with a HashOut
    std::optional<ReleaseStatement> statement;  // verified, when a release key is configured
  };
  player::ValueRoutine<LatestManifest> FetchLatestManifest();
  // With a release key configured: the statement from the root the manifest came from, read,
  // verified and matched with the manifest file; none after its refusal's dialog.
  player::ValueRoutine<std::optional<ReleaseStatement>> FetchReleaseStatement(
      OrvelHot::Ed25519::PublicKey key, ByteBlock latestManifestData);
  // The refusal of a release that its statement does not vouch for: the engine log line, then the
  // dialog "[HT-018]" (its report names the statement and the problem) until "TryAgain".
  player::Routine RefuseRelease(std::string problem);
  std::string ReleaseStatementUrl() const;
  // The patch from the local version named by the patch list, if one applies.
  player::ValueRoutine<std::optional<PatchChoice>> ChoosePatch();
  // The latest data in stored form made by the patch; none when a step's dialog sent the update
  // to the full download. PatchLocalData gives the plain form (download, decryption, application).
  player::ValueRoutine<ByteBlock> ApplyPatch(PatchChoice patch, LatestManifest latest);
  player::ValueRoutine<ByteBlock> PatchLocalData(PatchChoice patch, LatestManifest latest);
  player::ValueRoutine<ByteBlock> DownloadLatestData(std::shared_ptr<HybridManifest> latest);
  // The full download with "resumeFullDownload": kept in the partial file, resumed with Range.
  player::ValueRoutine<ByteBlock> DownloadLatestDataResuming(std::string latestDataUrl,
                                                             std::shared_ptr<HybridManifest> latest);
  player::Routine SaveLatestPair(ByteBlock latestManifestData, ByteBlock latestDataBytesOut);
  // ---- end of the data stages' private additions ----

  std::optional<std::vector<std::string>> _remoteDataRoots;
  int _rdrCount = -1;
  std::string _rdrDesc = "__INIT__";
  int _currentRemoteDataRootIndex = -1;
  std::shared_ptr<HybridManifest> _localManifest;
  int _id = 99999999;
  std::deque<ui::Label*> _itemCache;
  ui::Label* _latesItem = nullptr;
  std::string _requestUrl;
  Status _status;
};

}  // namespace OrvelHybrid
