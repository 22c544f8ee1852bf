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

player::Routine HybridStart::LoadSafeFileWith(std::string pathToFile, std::string dataHashIn,
                                              std::string dataHashOut,
                                              std::function<bool(const ByteBlock&)> onSuccess,
                                              std::function<void()> onCheckRetry) {
  Log("[LoadSafeFile] 0 pathToFile=" + pathToFile);
  std::error_code ec;
  if (!std::filesystem::exists(pathToFile, ec)) co_return;
  const double started = datastage::NowSeconds();

  ByteBlock fileBytes;
  co_await WaitUntilSuccess<HybridLocalDataReader>::Run(
      [&pathToFile, &dataHashOut](int r, int t) {
        return std::make_shared<HybridLocalDataReader>(pathToFile, dataHashOut, r, static_cast<float>(t),
                                                       true);
      },
      [&fileBytes](HybridLocalDataReader& reader) {
        if (!reader.Data() || reader.Data()->empty()) return false;
        fileBytes = reader.Data();
        return true;
      },
      [this](const std::string&, std::function<void(bool)> callback) {
        ChooseFinishOrNot("[HT-014] read part1 failed", std::move(callback), "");
      },
      -1, -1, 0, 0, -1);
  if (!fileBytes) co_return;
  Log(OrvelHot::Format("[LoadSafeFile] 1 {0} read {1} bytes", pathToFile, fileBytes->size()));

  WaitUntilSuccess<HybridDataCryptor>::ChooseFinishOrNot choose;
  if (onCheckRetry) {
    choose = ChooseThenLeave("[HT-015] check part1 failed", "", onCheckRetry);
  } else {
    choose = [this](const std::string&, std::function<void(bool)> callback) {
      ChooseFinishOrNot("[HT-015] check part1 failed", std::move(callback), "");
    };
  }
  co_await WaitUntilSuccess<HybridDataCryptor>::Run(
      [&fileBytes, &dataHashIn](int r, int t) -> std::shared_ptr<HybridDataCryptor> {
        try {
          return std::make_shared<HybridDataCryptor>(false, fileBytes, dataHashIn, r, static_cast<float>(t),
                                                     true);
        } catch (...) {
          return nullptr;  // no key configured: counts as a failed cryptor
        }
      },
      [&onSuccess](HybridDataCryptor& cryptor) { return onSuccess && onSuccess(cryptor.Result()); }, choose,
      -1, -1, 0, 0, -1);
  Log(OrvelHot::Format("[LoadSafeFile] 8 {0} spent {1}ms", pathToFile, datastage::MillisSince(started)));
}

player::Routine HybridStart::PrepareLocalData() {
  SetLocalManifest(nullptr);
  datastage::Progress(*this, 0.1f);
  const std::string manifestPath = _LOCAL_MANIFEST_PATH;
  const std::string dataPath = _LOCAL_DATA_PATH;
  const std::string hybridId = RuntimeData::HybridID();
  auto parser = [this](const ByteBlock& plain) {
    std::shared_ptr<HybridManifest> manifest = ParseHybridManifest(plain, ManifestRequirement::HashOut);
    if (!manifest) return false;
    SetLocalManifest(std::move(manifest));
    return true;
  };
  // The local data is hashed on a worker task (it may be tens of MiB) while the routine waits
  // frame by frame; the result is the same as hashing it here.
  auto hashLocalData = [dataPath](std::string& actual) -> player::Routine {
    std::shared_ptr<player::Task<std::string>> task;
    try {
      task = player::WorkerPool::Shared().Run<std::string>(
          [dataPath] { return HybridStart::GetMD5Safe(dataPath, kNoDataFile); });
    } catch (...) {
      task.reset();
    }
    if (task) {
      co_await player::WaitUntil([task] { return task->IsCompleted(); });
      actual = task->IsCompletedSuccessfully() ? task->Result() : std::string(kNoDataFile);
    } else {
      actual = GetMD5Safe(dataPath, kNoDataFile);
    }
  };

  // A local manifest that cannot be decrypted or parsed fails the same way on every try: after
  // the dialog, "TryAgain" removes the damaged pair, and the package's pair is copied as for a
  // missing manifest.
  co_await LoadSafeFileWith(manifestPath, "", "", parser, [manifestPath, dataPath] {
    datastage::RemoveQuietly(manifestPath);
    datastage::RemoveQuietly(dataPath);
  });
  std::string expected = ExpectedHash(LocalManifest());
  datastage::Progress(*this, 0.15f);
  std::string actual;
  co_await hashLocalData(actual);

  for (;;) {
    // The data-file placeholder is no MD5 text: a manifest that names it matches no data file.
    if (expected == actual && actual != kNoDataFile) {
      Log("PrepareLocalData finish LocalManifest.HashIn=" + LocalManifest()->HashIn().value_or("") +
          " LocalManifest.HashOut=" + LocalManifest()->HashOut().value_or(""));
      co_return;
    }
    Log("PrepareLocalData 0 hashInManifest=" + expected + " LocalDataHashOut=" + actual);
    co_await WaitUntilSuccess<HybridDataMover>::Run(
        [&hybridId](int r, int t) -> std::shared_ptr<HybridDataMover> {
          try {
            return std::make_shared<HybridDataMover>(std::string(HybridDefines::MANIFEST_NAME),
                                                     hybridId + "_cli", "", r, static_cast<float>(t), true);
          } catch (...) {
            return nullptr;
          }
        },
        [&manifestPath](HybridDataMover&) { return IsNonEmptyFile(manifestPath); },
        [this](const std::string&, std::function<void(bool)> callback) {
          ChooseFinishOrNot("[HT-002] read part0 m failed", std::move(callback), "");
        },
        -1, -1, 0, 0, -1);

    co_await LoadSafeFile(manifestPath, "", "", parser);
    expected = ExpectedHash(LocalManifest());
    Log("PrepareLocalData 1 hashInManifest=" + expected);
    if (expected == actual) continue;

    co_await WaitUntilSuccess<HybridDataMover>::Run(
        [&hybridId, &expected](int r, int t) -> std::shared_ptr<HybridDataMover> {
          try {
            return std::make_shared<HybridDataMover>(std::string(HybridDefines::DATA_NAME), hybridId + "_cld",
                                                     expected, r, static_cast<float>(t), true);
          } catch (...) {
            return nullptr;
          }
        },
        nullptr,
        [this](const std::string&, std::function<void(bool)> callback) {
          ChooseFinishOrNot("[HT-003] read part0 h failed", std::move(callback), "");
        },
        -1, -1, 0, 0, -1);
    co_await hashLocalData(actual);
  }
}

}  // namespace OrvelHybrid
