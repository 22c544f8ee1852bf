// The update of the local pair from the CDN: latest manifest, patch list, patch (download,
// decryption, application, re-encryption) or full download, then the save of manifest and data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/operators/HybridDataBSDiffPatcher.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/operators/HybridDataWriter.h"
#include "data/operators/HybridWebDataReader.h"
#include "data/util/Format.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/ManifestParser.h"
#include "launcher/start/PatchList.h"
#include "player/EngineLog.h"

namespace OrvelHybrid {

namespace {

bool HasLength(const ByteBlock& block, std::int32_t length) {
  return block && static_cast<std::int64_t>(block->size()) == static_cast<std::int64_t>(length);
}

template <class T, class... Args>
std::shared_ptr<T> MakeOperator(Args&&... args) {
  try {
    return std::make_shared<T>(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;  // an operator that cannot be built counts as a failed one
  }
}

}  // namespace

player::Routine HybridStart::UpdateHybridData() {
  datastage::Progress(*this, 0.2f);
  std::string roots;
  if (_remoteDataRoots) {
    for (std::size_t i = 0; i < _remoteDataRoots->size(); ++i)
      roots += (i ? "," : "") + (*_remoteDataRoots)[i];
  }
  Log("UpdateHybridData 0 RemoteDataRoot=" + roots);

  const std::string hybridId = RuntimeData::HybridID();
  const std::string manifestPath = _LOCAL_MANIFEST_PATH;
  const std::string dataPath = _LOCAL_DATA_PATH;
  const std::shared_ptr<HybridManifest> localManifest = LocalManifest();
  const std::string localHashOut = localManifest ? localManifest->HashOut().value_or("") : "";
  const std::int32_t localLengthOut = localManifest ? localManifest->LengthOut() : 0;
  auto choose = [this](std::string error, std::string extend) {
    return [this, error = std::move(error), extend = std::move(extend)](const std::string&,
                                                                        std::function<void(bool)> callback) {
      ChooseFinishOrNot(error, std::move(callback), extend);
    };
  };

  // Latest manifest. A manifest that cannot be decrypted or parsed would fail the same way on
  // every try, so "TryAgain" after "[HT-005]" downloads it again.
  ByteBlock latestManifestData;
  std::shared_ptr<HybridManifest> latestManifest;
  while (!latestManifest) {
    latestManifestData.reset();
    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        [this, &hybridId](int r, int t) {
          ToggleRemoteDataRoot();
          const std::string url = CurrentRemoteDataRoot() + "/" + hybridId + "/m";
          player::EngineLog::Info(url);
          Log("UpdateHybridData 1 manifestUrl=" + url);
          return MakeOperator<HybridWebDataReader>(url, "", r, static_cast<float>(t), true);
        },
        [&latestManifestData](HybridWebDataReader& reader) {
          if (!reader.Data() || reader.Data()->empty()) return false;
          latestManifestData = reader.Data();
          return true;
        },
        choose("[HT-004] read secondary m failed",
               OrvelHot::Format("{0}=={1}=={2}/m", _rdrCount, _rdrDesc, hybridId)),
        -1, -1, 0, 0, -1);

    co_await WaitUntilSuccess<HybridDataCryptor>::Run(
        [&latestManifestData](int r, int t) {
          return MakeOperator<HybridDataCryptor>(false, latestManifestData, std::string(), r,
                                                 static_cast<float>(t), true);
        },
        [&latestManifest](HybridDataCryptor& cryptor) {
          latestManifest = ParseHybridManifest(cryptor.Result(), ManifestRequirement::HashOut);
          return latestManifest != nullptr;
        },
        ChooseThenLeave("[HT-005] check part2 m failed", "", nullptr), -1, -1, 0, 0, -1);
  }

  if (*latestManifest->HashOut() == localHashOut) {
    Log("UpdateHybridData finish no need to update LocalManifest.HashOut=" + localHashOut +
        " latestManifest.HashOut=" + *latestManifest->HashOut());
    co_return;
  }

  // Patch list.
  datastage::Progress(*this, 0.3f);
  const std::string patchListUrl = CurrentRemoteDataRoot() + "/" + hybridId + "/patch/__list";
  Log("UpdateHybridData 4 patchListUrl=" + patchListUrl);
  std::string patchContent;
  co_await WaitUntilSuccess<HybridWebDataReader>::Run(
      [&patchListUrl](int r, int t) {
        return MakeOperator<HybridWebDataReader>(patchListUrl, "", r, static_cast<float>(t), true);
      },
      [&patchContent](HybridWebDataReader& reader) {
        if (reader.Data() && !reader.Data()->empty())
          patchContent.assign(reader.Data()->begin(), reader.Data()->end());
        return true;
      },
      choose("[HT-006] read part2 p list failed", patchListUrl), -1, -1, 0, 0, -1);

  // Patch choice.
  std::optional<PatchChoice> patch;
  if (!patchContent.empty()) {
    const std::string prefix = PatchList::TargetPrefix(localHashOut, localLengthOut);
    Log("UpdateHybridData 6 targetStart=" + prefix);
    const std::optional<std::string_view> line = PatchList::FindLine(patchContent, prefix);
    Log("UpdateHybridData 7 patchLine=" + std::string(line.value_or("")));
    patch = PatchList::Choose(patchContent, localHashOut, localLengthOut);
  }
  datastage::Progress(*this, 0.4f);
  ByteBlock latestDataBytesOut;

  if (patch) {
    // The patch steps whose failure the same bytes would only repeat (decryption, application,
    // re-encryption) leave for the full download after the dialog's "TryAgain".
    auto fullDownload = std::make_shared<bool>(false);
    auto leave = [fullDownload] { *fullDownload = true; };

    datastage::Progress(*this, 0.45f);
    const std::string patchUrl = CurrentRemoteDataRoot() + "/" + hybridId + "/patch/" + localHashOut;
    Log("UpdateHybridData 10 patchDataUrl=" + patchUrl);
    ByteBlock patchData;
    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        [&patchUrl, &patch](int r, int t) {
          return MakeOperator<HybridWebDataReader>(patchUrl, patch->patchHashOut, r, static_cast<float>(t),
                                                   true);
        },
        [&patchData, &patch](HybridWebDataReader& reader) {
          patchData = reader.Data();
          return HasLength(patchData, patch->patchLength);
        },
        choose("[HT-007] read part2 p failed", patchUrl), -1, -1, 0, 0, -1);

    datastage::Progress(*this, 0.5f);
    co_await WaitUntilSuccess<HybridDataCryptor>::Run(
        [&patchData](int r, int t) {
          return MakeOperator<HybridDataCryptor>(false, patchData, std::string(), r, static_cast<float>(t),
                                                 true);
        },
        [&patchData](HybridDataCryptor& cryptor) {
          if (!cryptor.Result() || cryptor.Result()->empty()) return false;
          patchData = cryptor.Result();
          return true;
        },
        ChooseThenLeave("[HT-008] check part2 p failed", "", leave), -1, -1, 0, 0, -1);

    ByteBlock latestDataBytesIn;
    if (!*fullDownload) {
      datastage::Progress(*this, 0.55f);
      ByteBlock localDataOut;
      co_await LoadSafeFile(dataPath, "", localHashOut, [&localDataOut](const ByteBlock& plain) {
        localDataOut = plain;
        return true;
      });
      const double started = datastage::NowSeconds();
      co_await WaitUntilSuccess<HybridDataBSDiffPatcher>::Run(
          [&localDataOut, &patchData](int r, int t) {
            return MakeOperator<HybridDataBSDiffPatcher>(localDataOut, patchData, std::string(), r,
                                                         static_cast<float>(t), true);
          },
          [&latestDataBytesIn, &latestManifest](HybridDataBSDiffPatcher& patcher) {
            if (!HasLength(patcher.Result(), latestManifest->LengthIn())) return false;
            latestDataBytesIn = patcher.Result();
            return true;
          },
          ChooseThenLeave("[HT-009] apply part2 p failed", "", leave), -1, -1, 0, 0, -1);
      if (latestDataBytesIn) {
        Log(OrvelHot::Format("UpdateHybridData 13 latestDataBytesIn.Length={0}, patch spent {1}ms",
                             latestDataBytesIn->size(), datastage::MillisSince(started)));
      }
    }

    if (!*fullDownload && latestDataBytesIn) {
      datastage::Progress(*this, 0.6f);
      const double started = datastage::NowSeconds();
      co_await WaitUntilSuccess<HybridDataCryptor>::Run(
          [&latestDataBytesIn, &latestManifest](int r, int t) {
            return MakeOperator<HybridDataCryptor>(true, latestDataBytesIn, *latestManifest->HashOut(), r,
                                                   static_cast<float>(t), true);
          },
          [&latestDataBytesOut, &latestManifest](HybridDataCryptor& cryptor) {
            if (!HasLength(cryptor.Result(), latestManifest->LengthOut())) return false;
            latestDataBytesOut = cryptor.Result();
            return true;
          },
          ChooseThenLeave("[HT-010] check applied h failed", "", leave), -1, -1, 0, 0, -1);
      if (latestDataBytesOut) {
        Log(OrvelHot::Format("Encrypt {0}bytes to {1}bytes {2}ms spent", latestDataBytesIn->size(),
                             latestDataBytesOut->size(), datastage::MillisSince(started)));
      }
    }
  }

  // Full download, when no patch applied.
  datastage::Progress(*this, 0.65f);
  if (!latestDataBytesOut) {
    const std::string latestDataUrl = CurrentRemoteDataRoot() + "/" + hybridId + "/h";
    Log("UpdateHybridData 16 latestDataUrl=" + latestDataUrl);
    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        [&latestDataUrl, &latestManifest](int r, int t) {
          return MakeOperator<HybridWebDataReader>(latestDataUrl, *latestManifest->HashOut(), r,
                                                   static_cast<float>(t), true);
        },
        [&latestDataBytesOut, &latestManifest](HybridWebDataReader& reader) {
          latestDataBytesOut = reader.Data();
          return HasLength(latestDataBytesOut, latestManifest->LengthOut());
        },
        choose("[HT-011] read part2 h failed", latestDataUrl), -1, -1, 0, 0, -1);
  }

  // Save: the manifest first, then the data. A stop between the two leaves a pair that does not
  // match, which the next start replaces with the package's pair before updating again.
  datastage::Progress(*this, 0.8f);
  co_await WaitUntilSuccess<HybridDataWriter>::Run(
      [&manifestPath, &latestManifestData](int r, int t) {
        return MakeOperator<HybridDataWriter>(manifestPath, latestManifestData, r, static_cast<float>(t),
                                              true);
      },
      nullptr, choose("[HT-012] save m failed", ""), -1, -1, 0, 0, -1);
  co_await WaitUntilSuccess<HybridDataWriter>::Run(
      [&dataPath, &latestDataBytesOut](int r, int t) {
        return MakeOperator<HybridDataWriter>(dataPath, latestDataBytesOut, r, static_cast<float>(t), true);
      },
      nullptr, choose("[HT-013] save h failed", ""), -1, -1, 0, 0, -1);
}

}  // namespace OrvelHybrid
