// The local pair: reading stored files back (LoadSafeFile), hashing the local data, and making
// sure the persistent data folder holds a manifest and data file that belong together.
#include <filesystem>
#include <memory>
#include <system_error>

#include "data/operators/HybridDataCryptor.h"
#include "data/operators/HybridDataMover.h"
#include "data/operators/HybridLocalDataReader.h"
#include "data/util/Format.h"
#include "data/util/HybridDefines.h"
#include "data/util/MD5Helper.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/ManifestParser.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

namespace {

// Placeholders that never equal an MD5 text, so a missing manifest or data file leads to a copy.
constexpr const char* kNoManifest = "LocalManifest is null";
constexpr const char* kNoDataFile = "dataFile??";

bool IsNonEmptyFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

std::string ExpectedHash(const std::shared_ptr<HybridManifest>& manifest) {
  return manifest && manifest->HashOut() ? *manifest->HashOut() : kNoManifest;
}

// The MD5 text of the local data file, or the placeholder when there is none. The file may be
// tens of MiB, so it is hashed on a worker task while the routine waits frame by frame; the result
// is the same as hashing it here.
player::ValueRoutine<std::string> HashLocalData(std::string dataPath) {
  std::shared_ptr<player::Task<std::string>> task;
  try {
    task = player::WorkerPool::Shared().Run<std::string>(
        [dataPath] { return HybridStart::GetMD5Safe(dataPath, kNoDataFile); });
  } catch (...) {
    co_return HybridStart::GetMD5Safe(dataPath, kNoDataFile);
  }
  const player::TaskWaitResult hashed = co_await player::WaitForTask(task);
  co_return hashed.Done() ? task->Result() : std::string(kNoDataFile);
}

}  // namespace

std::string HybridStart::GetMD5Safe(const std::string& path, const std::string& defaultResult) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return defaultResult;
    return MD5Helper::File2MD5(path);
  } catch (...) {
    return defaultResult;
  }
}

std::function<void(const std::string&, std::function<void(bool)>)> HybridStart::Choice(std::string error,
                                                                                       std::string extend) {
  return [this, error = std::move(error), extend = std::move(extend)](const std::string&,
                                                                      std::function<void(bool)> callback) {
    ChooseFinishOrNot(error, std::move(callback), extend);
  };
}

std::function<void(const std::string&, std::function<void(bool)>)> HybridStart::ChooseThenLeave(
    std::string error, std::string extend, std::function<void()> onTryAgain) {
  return [this, error = std::move(error), extend = std::move(extend), onTryAgain = std::move(onTryAgain)](
             const std::string&, std::function<void(bool)> callback) {
    // The dialog may outlive this component; the callback it keeps holds no reference to it.
    ChooseFinishOrNot(
        error,
        [callback, onTryAgain](bool) {
          if (onTryAgain) onTryAgain();
          if (callback) callback(true);
        },
        extend);
  };
}

player::Routine HybridStart::LoadSafeFile(std::string pathToFile, std::string dataHashIn,
                                          std::string dataHashOut,
                                          std::function<bool(const ByteBlock&)> onSuccess) {
  co_await LoadSafeFileWith(std::move(pathToFile), std::move(dataHashIn), std::move(dataHashOut),
                            std::move(onSuccess), nullptr);
}

player::ValueRoutine<ByteBlock> HybridStart::LoadSafeBytes(std::string pathToFile, std::string dataHashIn,
                                                           std::string dataHashOut,
                                                           std::function<bool(const ByteBlock&)> accept) {
  ByteBlock plainBytes;
  co_await LoadSafeFile(std::move(pathToFile), std::move(dataHashIn), std::move(dataHashOut),
                        [&plainBytes, &accept](const ByteBlock& plain) {
                          if (accept && !accept(plain)) return false;
                          plainBytes = plain;
                          return true;
                        });
  co_return plainBytes;
}

player::ValueRoutine<std::shared_ptr<HybridManifest>> HybridStart::LoadManifestFile(
    std::string pathToFile, ManifestRequirement required) {
  std::shared_ptr<HybridManifest> manifest;
  co_await LoadSafeFile(std::move(pathToFile), "", "", [&manifest, required](const ByteBlock& plain) {
    manifest = ParseHybridManifest(plain, required);
    return manifest != nullptr;
  });
  co_return manifest;
}

player::Routine HybridStart::LoadSafeFileWith(std::string pathToFile, std::string dataHashIn,
                                              std::string dataHashOut,
                                              std::function<bool(const ByteBlock&)> onSuccess,
                                              std::function<void()> onCheckRetry) {
  Log("[LoadSafeFile] 0 pathToFile=" + pathToFile);
  std::error_code ec;
  if (!std::filesystem::exists(pathToFile, ec)) co_return;
  const double started = datastage::NowSeconds();

  using Readers = WaitUntilSuccess<HybridLocalDataReader>;
  const std::shared_ptr<HybridLocalDataReader> reader = co_await Readers::RunForPassed(
      Readers::Operators(pathToFile, dataHashOut),
      [](HybridLocalDataReader& candidate) { return candidate.Data() && !candidate.Data()->empty(); },
      Choice("[HT-014] read part1 failed"));
  if (!reader) co_return;
  const ByteBlock fileBytes = reader->Data();
  Log(OrvelHot::Format("[LoadSafeFile] 1 {0} read {1} bytes", pathToFile, fileBytes->size()));

  using Cryptors = WaitUntilSuccess<HybridDataCryptor>;
  // Without a data key configured no cryptor can be built: each counts as a failed one.
  co_await Cryptors::Run(
      Cryptors::Operators(false, fileBytes, dataHashIn),
      [&onSuccess](HybridDataCryptor& cryptor) { return onSuccess && onSuccess(cryptor.Result()); },
      onCheckRetry ? ChooseThenLeave("[HT-015] check part1 failed", "", onCheckRetry)
                   : Choice("[HT-015] check part1 failed"));
  Log(OrvelHot::Format("[LoadSafeFile] 8 {0} spent {1}ms", pathToFile, datastage::MillisSince(started)));
}

player::Routine HybridStart::PrepareLocalData() {
  using Movers = WaitUntilSuccess<HybridDataMover>;
  SetLocalManifest(nullptr);
  datastage::Progress(*this, 0.1f, "local manifest");
  const std::string manifestPath = _LOCAL_MANIFEST_PATH;
  const std::string dataPath = _LOCAL_DATA_PATH;
  const std::string hybridId = RuntimeData::HybridID();
  auto parser = [this](const ByteBlock& plain) {
    std::shared_ptr<HybridManifest> manifest = ParseHybridManifest(plain, ManifestRequirement::HashOut);
    if (!manifest) return false;
    SetLocalManifest(std::move(manifest));
    return true;
  };
  // A local manifest that cannot be decrypted or parsed fails the same way on every try: after
  // the dialog, "TryAgain" removes the damaged pair, and the package's pair is copied as for a
  // missing manifest.
  co_await LoadSafeFileWith(manifestPath, "", "", parser, [manifestPath, dataPath] {
    datastage::RemoveQuietly(manifestPath);
    datastage::RemoveQuietly(dataPath);
  });
  std::string expected = ExpectedHash(LocalManifest());
  datastage::Progress(*this, 0.15f, "local data");
  std::string actual = co_await HashLocalData(dataPath);

  for (;;) {
    // The data-file placeholder is no MD5 text: a manifest that names it matches no data file.
    if (expected == actual && actual != kNoDataFile) {
      Log("PrepareLocalData finish LocalManifest.HashIn=" + LocalManifest()->HashIn().value_or("") +
          " LocalManifest.HashOut=" + LocalManifest()->HashOut().value_or(""));
      co_return;
    }
    Log("PrepareLocalData 0 hashInManifest=" + expected + " LocalDataHashOut=" + actual);
    co_await Movers::Run(
        Movers::Operators(std::string(HybridDefines::MANIFEST_NAME), hybridId + "_cli", std::string()),
        [&manifestPath](HybridDataMover&) { return IsNonEmptyFile(manifestPath); },
        Choice("[HT-002] read part0 m failed"));

    co_await LoadSafeFile(manifestPath, "", "", parser);
    expected = ExpectedHash(LocalManifest());
    Log("PrepareLocalData 1 hashInManifest=" + expected);
    if (expected == actual) continue;

    co_await Movers::Run(
        Movers::Operators(std::string(HybridDefines::DATA_NAME), hybridId + "_cld", expected), nullptr,
        Choice("[HT-003] read part0 h failed"));
    actual = co_await HashLocalData(dataPath);
  }
}

}  // namespace OrvelHybrid
