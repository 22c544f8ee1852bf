#pragma once
// One end-to-end test's world in a temp folder of its own: fresh keys and certificates, the
// application folder of the desktop player, the releases packed with hybrid-pack, nginx serving
// the CDN tree over HTTPS, the dev server answering the SSO endpoints, and runs of the player.
// Everything runs as separate processes on loopback; the object owns them and stops them when
// it goes away. One thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestPki.h"

// What a run of a program printed and how it ended.
struct ToolRun {
  std::optional<int> status;  // none when it had to be killed at the deadline
  std::string output;
};

// One request nginx logged: method, path and status.
struct CdnRequest {
  std::string method;
  std::string path;
  int status = 0;
};

// One run of the player, read from its output.
struct PlayerRun {
  std::optional<int> status;
  std::string output;
  std::vector<std::string> dialogs;  // the error text (first line) of every dialog, in order
  std::string updatePath;            // "none", "patch" or "full download"
  std::string versionBefore;
  std::string versionAfter;
  std::vector<CdnRequest> cdnRequests;  // what nginx served during the run

  bool Printed(const std::string& text) const { return output.find(text) != std::string::npos; }
  // The CDN requests whose path ends with `suffix`.
  std::vector<CdnRequest> RequestsEndingWith(const std::string& suffix) const;
};

class E2eWorld {
 public:
  static constexpr const char* kHybridId = "e2e_hybrid";

  // Makes the temp folder, keys, certificates and the application folder. Throws
  // std::runtime_error when a part cannot be made (for one, nginx is not installed).
  E2eWorld();
  ~E2eWorld();
  E2eWorld(const E2eWorld&) = delete;
  E2eWorld& operator=(const E2eWorld&) = delete;

  // Packs release `release` (1 or 2, the demo's code images; `variant` changes the metadata text
  // so that the same number gives other data) with `history` into `out`, the package pair into
  // `packageOut` when given. Returns the release's _hashOut as the served manifest states it.
  // With `signKey` the build signs the release with that key file. `metadataBytes` makes the
  // release that much larger (random bytes in its metadata image), for downloads that take a while.
  std::string PackRelease(int release, const std::filesystem::path& out, const std::filesystem::path& history,
                          const std::optional<std::filesystem::path>& packageOut,
                          const std::string& variant = "",
                          const std::optional<std::filesystem::path>& signKey = std::nullopt,
                          std::size_t metadataBytes = 0);
  // Makes a signing key with hybrid-pack keygen at `keyFile`; returns its public key (Base64).
  std::string MakeSigningKey(const std::filesystem::path& keyFile) const;
  // Sets (or, with "", removes) a value of the player's build configuration.
  void SetConfigValue(const std::string& key, const nlohmann::json& value);
  // Puts the android/ tree and the diagnosis's tester of a build's output in place of the CDN's.
  void Deploy(const std::filesystem::path& out);
  // The usual content: release 1 in the app package, release 2 on the CDN with a patch from 1.
  void PublishTwoReleases();
  // Packs the demo's Lua scripts (demo/lua) and its UI templates into the app package's
  // demo_scripts.orvbundle, with the demo's Lua error switched on or off (off when the world is
  // made).
  void PackScripts(bool raiseLuaError);
  // The demo's dialog templates.
  static std::filesystem::path Templates();

  // Starts nginx on the CDN tree; the paths below /down/ answer 503, those below /slow/ serve the
  // tree at kSlowBytesPerSecond per connection. Waits until it answers.
  void StartNginx();
  // Starts the dev server advertising `cdnRoots` (default: the nginx root). Waits until it answers.
  void StartDevServer(std::vector<std::string> cdnRoots = {});
  // Runs the player on the persistent folder, with `extraArgs` after the usual options; `onLine`
  // sees every output line as it comes and may change the world meanwhile. With `fileStops`
  // (player::FileStopPoint texts) it is the tests' build of the player that stops dead (status
  // 75) at each of those points.
  PlayerRun RunPlayer(int maxDialogs, const std::vector<std::string>& fileStops = {},
                      const std::function<void(const std::string&)>& onLine = {},
                      const std::vector<std::string>& extraArgs = {});

  // Kills the player that RunPlayer runs now (SIGKILL, as a phone's system ends an app), from
  // its `onLine`; nothing when none runs.
  void KillRunningPlayer();

  // The reports in the dev server's reports file, one JSON object per line.
  std::vector<nlohmann::json> Reports() const;
  // The _hashOut of a stored manifest file, read with hybrid-pack inspect.
  std::string ManifestHashOut(const std::filesystem::path& storedManifest) const;
  ToolRun RunTool(const std::string& program, const std::vector<std::string>& args) const;

  std::string NginxRoot() const;  // the CDN root URL served by nginx
  std::string DownRoot() const;   // a CDN root on the same nginx that answers 503
  std::string SlowRoot() const;   // the CDN tree at kSlowBytesPerSecond
  static constexpr int kSlowBytesPerSecond = 512 * 1024;
  // The player's command line (after the program) as RunPlayer gives it; with `autoRetry`, the
  // dialogs are answered after a second.
  std::vector<std::string> PlayerArgs(int maxDialogs, bool autoRetry,
                                      const std::vector<std::string>& extraArgs = {}) const;
  // A CDN root on a loopback port where nothing listens.
  std::string RefusedRoot() const { return "https://127.0.0.1:" + std::to_string(_refusedPort); }

  // The certificate nginx serves with (for 127.0.0.1, chaining to a CA the player trusts), for
  // other HTTPS servers of a test.
  const TestPki& Pki() const { return _pki; }

  const std::filesystem::path& Folder() const { return _folder; }
  // Leaves the temp folder in place at the end (for a failed test's logs).
  void KeepFolder() { _keep = true; }
  std::filesystem::path CdnTree() const { return _folder / "cdn"; }
  std::filesystem::path CdnFile(const std::string& relative) const {
    return CdnTree() / "android" / kHybridId / relative;
  }
  std::filesystem::path AppFolder() const { return _app; }
  std::filesystem::path DataFolder() const { return _data; }
  std::filesystem::path LocalManifest() const { return _data / (std::string(kHybridId) + "_cli"); }
  std::filesystem::path LocalData() const { return _data / (std::string(kHybridId) + "_cld"); }
  std::filesystem::path PlayerLog() const { return _data / "player.log"; }
  // The script layer's resources' manifest.
  std::filesystem::path ResourceManifest() const { return _data / "res_2022_3.62" / "manifest_"; }
  const std::string& HashOf(int release) const { return _hashes.at(release); }
  std::filesystem::path BuildConfig() const { return _app / "build_config.json"; }

 private:
  void MakeAppFolder();
  // The images and the description of a release, made once per release and variant.
  std::filesystem::path ReleaseDescription(int release, const std::string& variant,
                                           std::size_t metadataBytes);
  std::vector<CdnRequest> AccessLogFrom(std::uintmax_t offset) const;
  std::uintmax_t AccessLogSize() const;
  // GET `url` trusting the test's CA bundle: the HTTP status, or 0 when nothing answered.
  long HttpStatus(const std::string& url) const;

  std::filesystem::path _folder;
  std::filesystem::path _app;
  std::filesystem::path _data;
  std::filesystem::path _content;
  std::filesystem::path _devState;
  std::filesystem::path _trust;  // the test CA and the dev server's CA
  TestPki _pki;
  int _nginxPort = 0;
  int _devPort = 0;
  int _refusedPort = 0;
  std::map<int, std::string> _hashes;
  bool _keep = false;
  pid_t _runningPlayer = -1;
  std::unique_ptr<ChildProcess> _nginx;
  std::unique_ptr<ChildProcess> _devServer;
};

// File helpers of the tests.
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);  // replaces it whole
std::string Md5Hex(const std::string& bytes);  // 32 upper-case hexadecimal digits
