#pragma once
// Shared fixture of the launcher's data-stage tests: the launcher scene (LauncherScene.h) with a
// data key and vector made at random and configured like a build's, content made with the
// project's own writers (code images -> plain data -> manifest -> stored forms, BSDIFF40 patches),
// a CDN on a real loopback HTTPS server (the shared test certificate, trusted while a test runs),
// and a driver that runs a stage routine to its end while answering the launcher's dialogs with
// "TryAgain".
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/ByteBlock.h"
#include "data/bsdiff/PatchTestWriter.h"
#include "data/changelist/BinarySerializer.h"
#include "data/crypto/Base64.h"
#include "data/manifest/HybridManifest.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/util/MD5Helper.h"
#include "launcher/LauncherScene.h"
#include "launcher/start/CodeImageHandOver.h"
#include "launcher/start/HybridStart.h"
#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "support/LoopbackHttpServer.h"
#include "support/SharedTestCa.h"

namespace launchertest {

namespace fs = std::filesystem;
using OrvelHybrid::Bytes;
using OrvelHybrid::HybridManifest;
using OrvelHybrid::HybridManifestItem;
using OrvelHybrid::HybridStart;

inline Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
inline std::string ToText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Bytes of `size` made from `seed`, different for different seeds.
inline Bytes Filler(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned state = seed * 2654435761u + 12345u;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

// The stored form of `plain` under the configured data key and vector.
inline Bytes Encrypt(const Bytes& plain) {
  OrvelHybrid::HybridDataCryptor cryptor(true, OrvelHybrid::MakeBlock(plain), "", 1, 30, false);
  cryptor.SynchronousOperation();
  if (!cryptor.Success() || !cryptor.Result()) throw std::runtime_error("test encryption failed");
  return cryptor.Result()->ToBytes();
}

// One data version: images, their plain data, the manifest and both stored forms.
struct Version {
  std::vector<Bytes> metaImages;
  std::vector<Bytes> codeImages;
  Bytes plain;
  std::shared_ptr<HybridManifest> manifest;
  Bytes storedData;
  Bytes storedManifest;

  std::string HashOut() const { return manifest->HashOut().value_or(""); }
  std::int32_t LengthOut() const { return manifest->LengthOut(); }
};

// A manifest for `plain`/`stored` with the given items (offsets into `plain`).
inline std::shared_ptr<HybridManifest> ManifestFor(const Bytes& plain, const Bytes& stored,
                                                   std::vector<std::pair<int, int>> meta,
                                                   std::vector<std::pair<int, int>> code,
                                                   std::optional<std::string> hashIn = std::nullopt) {
  auto items = [](const std::vector<std::pair<int, int>>& ranges) {
    std::vector<std::shared_ptr<HybridManifestItem>> list;
    for (auto [start, length] : ranges) list.push_back(std::make_shared<HybridManifestItem>(start, length));
    return OrvelHybrid::HybridManifestItems(std::move(list));
  };
  return std::make_shared<HybridManifest>(
      static_cast<std::int32_t>(plain.size()), hashIn ? hashIn : MD5Helper::Bytes2MD5(plain),
      static_cast<std::int32_t>(stored.size()), MD5Helper::Bytes2MD5(stored), 1, items(meta), items(code));
}

inline Bytes StoredManifest(const HybridManifest& manifest) {
  auto plain = ChangeList::BinarySerializer::ConvertToBytes(manifest);
  if (!plain) throw std::runtime_error("manifest encoding failed");
  return Encrypt(*plain);
}

// Plain data = metadata images, then code images, back to back; items in that order.
inline Version MakeVersion(std::vector<Bytes> metaImages, std::vector<Bytes> codeImages) {
  Version v;
  v.metaImages = std::move(metaImages);
  v.codeImages = std::move(codeImages);
  std::vector<std::pair<int, int>> meta, code;
  for (const Bytes& image : v.metaImages) {
    meta.emplace_back(static_cast<int>(v.plain.size()), static_cast<int>(image.size()));
    v.plain.insert(v.plain.end(), image.begin(), image.end());
  }
  for (const Bytes& image : v.codeImages) {
    code.emplace_back(static_cast<int>(v.plain.size()), static_cast<int>(image.size()));
    v.plain.insert(v.plain.end(), image.begin(), image.end());
  }
  v.storedData = Encrypt(v.plain);
  v.manifest = ManifestFor(v.plain, v.storedData, meta, code);
  v.storedManifest = StoredManifest(*v.manifest);
  return v;
}

// The stored form of a BSDIFF40 patch that turns `from` into `to` (one add run over the old
// bytes; bytes past the old block count as zero).
inline Bytes StoredPatch(const Bytes& from, const Bytes& to) {
  OrvelHot::test::PatchTestWriter writer(from);
  writer.Triple(to, {}, 0);
  return Encrypt(writer.Build());
}

inline std::string PatchLine(const Version& from, const Bytes& storedPatch) {
  return from.HashOut() + "@-@" + std::to_string(from.LengthOut()) + "@-@" +
         MD5Helper::Bytes2MD5(storedPatch) + "@-@" + std::to_string(storedPatch.size());
}

// A CDN on a loopback server: files under "/cdn/android/<hybrid id>/" that can be put, replaced
// and removed while the launcher runs (a removed or never-put file answers 404). Like a CDN it
// answers "Range: bytes=N-" with the rest of the file, unless If-Range names an older ETag.
class FakeCdn {
 public:
  explicit FakeCdn(std::string hybridId) : _hybridId(std::move(hybridId)) {}

  testsupport::LoopbackHttpServer& Server() { return _server; }
  // The URL the SSO answer would carry for this CDN (SetRemoteDataRoots appends "/android").
  std::string BaseUrl() const { return _server.Url("/cdn"); }
  std::string PathOf(const std::string& relative) const {
    return "/cdn/android/" + _hybridId + "/" + relative;
  }

  void Put(const std::string& relative, const std::string& content) {
    const std::string path = PathOf(relative);
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(_files->mutex);
      known = _files->content.count(path) > 0;
      _files->content[path] = content;
    }
    if (!known) {
      _server.Get(path, [files = _files, path](const testsupport::RecordedRequest& request) {
        std::lock_guard<std::mutex> lock(files->mutex);
        const auto& entry = files->content[path];
        if (!entry) return testsupport::Reply::Text("not found", 404);
        testsupport::Reply reply;
        reply.body = *entry;
        // A CDN's answer to "Range: bytes=N-" (with If-Range): the rest, as a part of the file.
        const std::string etag = "\"" + MD5Helper::String2MD5(*entry) + "\"";
        reply.headers.emplace_back("ETag", etag);
        const std::string range = request.Header("Range");
        const std::string ifRange = request.Header("If-Range");
        if (range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == etag)) {
          const std::size_t from = std::stoul(range.substr(6));
          if (from >= entry->size()) return testsupport::Reply::Text("range not satisfiable", 416);
          reply.status = 206;
          reply.body = entry->substr(from);
          reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                          std::to_string(entry->size() - 1) + "/" +
                                                          std::to_string(entry->size()));
        }
        if (const auto pause = files->pauseAfter.find(path); pause != files->pauseAfter.end())
          reply.pauseAfter = pause->second;
        if (const auto cut = files->cutAfter.find(path); cut != files->cutAfter.end()) {
          if (cut->second.bytes < reply.body.size()) {
            reply.announcedLength = reply.body.size();
            reply.body.resize(cut->second.bytes);
          }
          if (cut->second.thenGone) files->content[path].reset();
          files->cutAfter.erase(cut);
        }
        return reply;
      });
    }
  }
  void Put(const std::string& relative, const Bytes& content) { Put(relative, ToText(content)); }
  // The next answer for the file sends `bytes` bytes of its body, then closes the connection;
  // with `thenGone` the file is removed from then on (until it is put again).
  void CutAfter(const std::string& relative, std::size_t bytes, bool thenGone = false) {
    std::lock_guard<std::mutex> lock(_files->mutex);
    _files->cutAfter[PathOf(relative)] = {bytes, thenGone};
  }
  // Answers for the file send its first `bytes` bytes, then wait for Server().ResumePaused().
  void PauseAfter(const std::string& relative, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(_files->mutex);
    _files->pauseAfter[PathOf(relative)] = bytes;
  }
  void Remove(const std::string& relative) {
    std::lock_guard<std::mutex> lock(_files->mutex);
    auto it = _files->content.find(PathOf(relative));
    if (it != _files->content.end()) it->second.reset();
  }
  // The paths asked for, relative to the hybrid folder, in order.
  std::vector<std::string> RequestedFiles() const {
    std::vector<std::string> paths;
    const std::string prefix = "/cdn/android/" + _hybridId + "/";
    for (const auto& request : _server.Requests()) {
      paths.push_back(request.path.rfind(prefix, 0) == 0 ? request.path.substr(prefix.size()) : request.path);
    }
    return paths;
  }
  std::size_t CountOf(const std::string& relative) const {
    std::size_t n = 0;
    for (const auto& path : RequestedFiles()) n += path == relative;
    return n;
  }

 private:
  struct Files {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> content;
    std::map<std::string, std::size_t> pauseAfter;
    struct Cut {
      std::size_t bytes = 0;
      bool thenGone = false;
    };
    std::map<std::string, Cut> cutAfter;
  };
  std::string _hybridId;
  std::shared_ptr<Files> _files = std::make_shared<Files>();
  testsupport::LoopbackHttpServer _server;
};

class LauncherTest : public LauncherScene {
 public:
  static constexpr const char* kHybridId = "hyb42";

  testsupport::TrustSharedTestCa trust;
  std::vector<std::string> engineErrors;
  int engineListener = 0;

  LauncherTest() : LauncherScene(kHybridId) {}

 protected:
  void Prepare() override {
    // A data key and vector of this test run, configured as a build would.
    Bytes key(32), iv(16);
    ASSERT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
    ASSERT_EQ(RAND_bytes(iv.data(), static_cast<int>(iv.size())), 1);
    player::BuildConfiguration::LoadFromText("{\"dataKey\":\"" + OrvelHot::Base64::Encode(key) +
                                             "\",\"dataIV\":\"" + OrvelHot::Base64::Encode(iv) + "\"}");
    OrvelHybrid::HybridDataCryptor::Configure();

    HybridStart::_LOCAL_MANIFEST_PATH = (persistent / (std::string(kHybridId) + "_cli")).string();
    HybridStart::_LOCAL_DATA_PATH = (persistent / (std::string(kHybridId) + "_cld")).string();
    engineListener = player::EngineLog::AddListener([this](player::LogLevel level, const std::string& line) {
      if (level == player::LogLevel::Exception) engineErrors.push_back(line);
    });
  }

  void TearDown() override {
    EXPECT_TRUE(engineErrors.empty()) << engineErrors.front();
    player::EngineLog::RemoveListener(engineListener);
    OrvelHybrid::CodeImageHandOver::Reset();
    LauncherScene::TearDown();
  }

 public:
  fs::path LocalManifestPath() const { return HybridStart::_LOCAL_MANIFEST_PATH; }
  fs::path LocalDataPath() const { return HybridStart::_LOCAL_DATA_PATH; }

  void InstallPackage(const Version& v) {
    WriteFile(package / "__orvm", ToText(v.storedManifest));
    WriteFile(package / "__orvh", ToText(v.storedData));
  }
  void InstallLocal(const Version& v) {
    WriteFile(LocalManifestPath(), ToText(v.storedManifest));
    WriteFile(LocalDataPath(), ToText(v.storedData));
  }
  // The local pair holds exactly `v`'s stored files.
  ::testing::AssertionResult LocalPairIs(const Version& v) const {
    if (ReadFile(LocalManifestPath()) != ToText(v.storedManifest))
      return ::testing::AssertionFailure() << "manifest";
    if (ReadFile(LocalDataPath()) != ToText(v.storedData)) return ::testing::AssertionFailure() << "data";
    return ::testing::AssertionSuccess();
  }

  // The progress values the stages set, in order.
  std::vector<float> ProgressValues() const {
    std::vector<float> values;
    const std::string tag = "SetProcess ";
    for (const auto& line : logs) {
      if (line.rfind(tag, 0) == 0) values.push_back(std::stof(line.substr(tag.size())));
    }
    return values;
  }

  struct StageRun {
    bool finished = false;
    std::vector<std::string> dialogs;  // first line of every dialog shown, in order
  };

  // Runs `routine` on the launcher until it ends. Each dialog shown is recorded; `answer` is
  // called with the number of dialogs so far before "TryAgain" is pressed, and the run stops
  // unfinished when the dialog count passes `maxDialogs`.
  StageRun RunStage(player::Routine routine, std::size_t maxDialogs = 0,
                    const std::function<void(std::size_t)>& answer = {}, double maxSeconds = 900) {
    StageRun run;
    const std::uint64_t id = launcher->StartRoutine(std::move(routine));
    const double until = test.Now() + maxSeconds;
    for (;;) {
      test.RunUntil([&] { return !launcher->IsRoutineRunning(id) || !Dialogs().empty(); },
                    until - test.Now());
      if (!launcher->IsRoutineRunning(id)) {
        run.finished = true;
        return run;
      }
      auto dialogs = Dialogs();
      if (dialogs.empty()) return run;  // out of time
      const std::string message = dialogs.front().message;
      run.dialogs.push_back(message.substr(0, message.find('\n')));
      if (run.dialogs.size() > maxDialogs) {
        launcher->StopRoutine(id);
        CloseDialogs();
        return run;
      }
      if (answer) answer(run.dialogs.size());
      if (!PressTryAgain()) return run;
      test.RunFrame();
    }
  }

  // PrepareLocalData (which sets LocalManifest) on the installed pair without a dialog, then the
  // update, run as RunStage runs it.
  StageRun PrepareThenUpdate(std::size_t maxDialogs = 0,
                             const std::function<void(std::size_t)>& answer = {}) {
    StageRun prepare = RunStage(launcher->PrepareLocalData());
    EXPECT_TRUE(prepare.finished && prepare.dialogs.empty());
    logs.clear();
    return RunStage(launcher->UpdateHybridData(), maxDialogs, answer);
  }

  // Removes every dialog left under the UI root (of a stage that was stopped).
  void CloseDialogs() {
    for (const auto& child : uiRoot->Children()) test.Engine().Destroy(child.get());
    test.RunFrame();
  }
};

// Records the hand-overs of LoadData instead of loading code: metadata images answer `metaResult`
// (0 unless told), code images succeed.
struct HandOverLog {
  std::vector<std::pair<char, Bytes>> calls;  // 'm' metadata, 'c' code
  int metaResult = 0;

  void Install() {
    OrvelHybrid::CodeImageHandOver::LoadMetadata() = [this](const Bytes& image) {
      calls.emplace_back('m', image);
      return metaResult;
    };
    OrvelHybrid::CodeImageHandOver::LoadCode() = [this](const Bytes& image) {
      calls.emplace_back('c', image);
    };
  }
};

}  // namespace launchertest
