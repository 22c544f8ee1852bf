// The update of the local pair from the CDN, one routine per step: the latest manifest, the
// patch choice (patch list), the patch path (download, decryption, application, re-encryption),
// the full download, and the save of manifest and data.
#include <cstdint>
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
#include "launcher/config/DownloadLimits.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/ManifestParser.h"
#include "launcher/start/PatchList.h"
#include "player/EngineLog.h"
#include "player/FileSystem.h"

namespace OrvelHybrid {

namespace {

using Readers = WaitUntilSuccess<HybridWebDataReader>;
using Cryptors = WaitUntilSuccess<HybridDataCryptor>;
using Patchers = WaitUntilSuccess<HybridDataBSDiffPatcher>;
using Writers = WaitUntilSuccess<HybridDataWriter>;

bool HasLength(const ByteBlock& block, std::int32_t length) {
  return block && static_cast<std::int64_t>(block->size()) == static_cast<std::int64_t>(length);
}

bool HasBytes(const ByteBlock& block) {
  return block && !block->empty();
}

std::string HashOutOf(const std::shared_ptr<HybridManifest>& manifest) {
  return manifest ? manifest->HashOut().value_or("") : "";
}

// What the operator that passed produced; none when its runner was ended by the dialog.
ByteBlock DataOf(const std::shared_ptr<HybridWebDataReader>& reader) {
  return reader ? reader->Data() : nullptr;
}
template <class Op>
ByteBlock ResultOf(const std::shared_ptr<Op>& op) {
  return op ? op->Result() : nullptr;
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
  const std::string localHashOut = HashOutOf(_localManifest);

  const LatestManifest latest = co_await FetchLatestManifest();
  if (*latest.manifest->HashOut() == localHashOut) {
    Log("UpdateHybridData finish no need to update LocalManifest.HashOut=" + localHashOut +
        " latestManifest.HashOut=" + *latest.manifest->HashOut());
    co_return;
  }

  datastage::Progress(*this, 0.3f);
  const std::optional<PatchChoice> patch = co_await ChoosePatch();
  datastage::Progress(*this, 0.4f);
  ByteBlock latestDataBytesOut;
  if (patch) latestDataBytesOut = co_await ApplyPatch(*patch, latest.manifest);

  datastage::Progress(*this, 0.65f);
  if (!latestDataBytesOut) latestDataBytesOut = co_await DownloadLatestData(latest.manifest);

  datastage::Progress(*this, 0.8f);
  co_await SaveLatestPair(latest.data, latestDataBytesOut);
}

// Each manifest reader asks the next remote data root. A manifest that cannot be decrypted or
// parsed would fail the same way on every try, so "TryAgain" after "[HT-005]" downloads it again.
player::ValueRoutine<HybridStart::LatestManifest> HybridStart::FetchLatestManifest() {
  const std::string hybridId = RuntimeData::HybridID();
  const std::uint64_t manifestLimit = DownloadLimits::ManifestBytes();
  for (;;) {
    const ByteBlock latestManifestData = DataOf(co_await Readers::RunForPassed(
        [this, hybridId, manifestLimit](int r, int t) {
          ToggleRemoteDataRoot();
          const std::string url = CurrentRemoteDataRoot() + "/" + hybridId + "/m";
          player::EngineLog::Info(url);
          Log("UpdateHybridData 1 manifestUrl=" + url);
          return Readers::Build(r, t, url, std::string(), manifestLimit);
        },
        [](HybridWebDataReader& reader) { return HasBytes(reader.Data()); },
        Choice("[HT-004] read secondary m failed",
               OrvelHot::Format("{0}=={1}=={2}/m", _rdrCount, _rdrDesc, hybridId))));

    std::shared_ptr<HybridManifest> latestManifest;
    co_await Cryptors::Run(
        Cryptors::Operators(false, latestManifestData, std::string()),
        [&latestManifest](HybridDataCryptor& cryptor) {
          latestManifest = ParseHybridManifest(cryptor.Result(), ManifestRequirement::HashOut);
          return latestManifest != nullptr;
        },
        ChooseThenLeave("[HT-005] check part2 m failed", "", nullptr));
    if (latestManifest) co_return LatestManifest{latestManifestData, latestManifest};
  }
}

// A patch list that downloads but is empty means that no patch applies. One that cannot be
// downloaded is the same after its dialog's "TryAgain": the full data is on the CDN.
player::ValueRoutine<std::optional<PatchChoice>> HybridStart::ChoosePatch() {
  const std::string localHashOut = HashOutOf(_localManifest);
  const std::int32_t localLengthOut = _localManifest ? _localManifest->LengthOut() : 0;
  const std::string patchListUrl = CurrentRemoteDataRoot() + "/" + RuntimeData::HybridID() + "/patch/__list";
  Log("UpdateHybridData 4 patchListUrl=" + patchListUrl);
  const ByteBlock list = DataOf(co_await Readers::RunForPassed(
      Readers::Operators(patchListUrl, std::string(), DownloadLimits::kPatchListBytes), nullptr,
      ChooseThenLeave("[HT-006] read part2 p list failed", patchListUrl, nullptr)));
  if (!HasBytes(list)) co_return std::nullopt;

  const std::string patchContent(list->begin(), list->end());
  const std::string prefix = PatchList::TargetPrefix(localHashOut, localLengthOut);
  Log("UpdateHybridData 6 targetStart=" + prefix);
  const std::optional<std::string_view> line = PatchList::FindLine(patchContent, prefix);
  Log("UpdateHybridData 7 patchLine=" + std::string(line.value_or("")));
  co_return PatchList::Choose(patchContent, localHashOut, localLengthOut);
}

// Every step of the patch path leaves for the full download after its dialog's "TryAgain": the
// download of a patch that keeps missing its list's MD5 or length, and the steps whose failure the
// same bytes would only repeat (decryption, application, re-encryption).
player::ValueRoutine<ByteBlock> HybridStart::ApplyPatch(PatchChoice patch,
                                                        std::shared_ptr<HybridManifest> latest) {
  // The patch, the old data and their plain forms go with the routine that made the new data.
  const ByteBlock latestDataBytesIn = co_await PatchLocalData(std::move(patch), latest);
  if (!latestDataBytesIn) co_return nullptr;

  datastage::Progress(*this, 0.6f);
  const double started = datastage::NowSeconds();
  const ByteBlock latestDataBytesOut = ResultOf(co_await Cryptors::RunForPassed(
      Cryptors::Operators(true, latestDataBytesIn, *latest->HashOut()),
      [&latest](HybridDataCryptor& cryptor) { return HasLength(cryptor.Result(), latest->LengthOut()); },
      ChooseThenLeave("[HT-010] check applied h failed", "", nullptr)));
  if (!latestDataBytesOut) co_return nullptr;
  Log(OrvelHot::Format("Encrypt {0}bytes to {1}bytes {2}ms spent", latestDataBytesIn->size(),
                       latestDataBytesOut->size(), datastage::MillisSince(started)));
  co_return latestDataBytesOut;
}

player::ValueRoutine<ByteBlock> HybridStart::PatchLocalData(PatchChoice patch,
                                                            std::shared_ptr<HybridManifest> latest) {
  const std::string localHashOut = HashOutOf(_localManifest);

  datastage::Progress(*this, 0.45f);
  const std::string patchUrl =
      CurrentRemoteDataRoot() + "/" + RuntimeData::HybridID() + "/patch/" + localHashOut;
  Log("UpdateHybridData 10 patchDataUrl=" + patchUrl);
  ByteBlock patchData = DataOf(co_await Readers::RunForPassed(
      Readers::Operators(patchUrl, patch.patchHashOut, DownloadLimits::OfLength(patch.patchLength)),
      [&patch](HybridWebDataReader& reader) { return HasLength(reader.Data(), patch.patchLength); },
      ChooseThenLeave("[HT-007] read part2 p failed", patchUrl, nullptr)));
  if (!patchData) co_return nullptr;

  datastage::Progress(*this, 0.5f);
  // The downloaded form goes with the decryption: only its plain form is needed from here on.
  const ByteBlock plainPatch = ResultOf(co_await Cryptors::RunForPassed(
      Cryptors::Operators(false, std::move(patchData), std::string()),
      [](HybridDataCryptor& cryptor) { return HasBytes(cryptor.Result()); },
      ChooseThenLeave("[HT-008] check part2 p failed", "", nullptr)));
  if (!plainPatch) co_return nullptr;

  datastage::Progress(*this, 0.55f);
  const ByteBlock localDataOut = co_await LoadSafeBytes(_LOCAL_DATA_PATH, "", localHashOut);
  const double started = datastage::NowSeconds();
  const ByteBlock latestDataBytesIn = ResultOf(co_await Patchers::RunForPassed(
      Patchers::Operators(localDataOut, plainPatch, std::string()),
      [&latest](HybridDataBSDiffPatcher& patcher) { return HasLength(patcher.Result(), latest->LengthIn()); },
      ChooseThenLeave("[HT-009] apply part2 p failed", "", nullptr)));
  if (latestDataBytesIn) {
    Log(OrvelHot::Format("UpdateHybridData 13 latestDataBytesIn.Length={0}, patch spent {1}ms",
                         latestDataBytesIn->size(), datastage::MillisSince(started)));
  }
  co_return latestDataBytesIn;
}

player::ValueRoutine<ByteBlock> HybridStart::DownloadLatestData(std::shared_ptr<HybridManifest> latest) {
  const std::string latestDataUrl = CurrentRemoteDataRoot() + "/" + RuntimeData::HybridID() + "/h";
  Log("UpdateHybridData 16 latestDataUrl=" + latestDataUrl);
  co_return DataOf(co_await Readers::RunForPassed(
      Readers::Operators(latestDataUrl, *latest->HashOut(), DownloadLimits::OfLength(latest->LengthOut())),
      [&latest](HybridWebDataReader& reader) { return HasLength(reader.Data(), latest->LengthOut()); },
      Choice("[HT-011] read part2 h failed", latestDataUrl)));
}

// Both new files are written and proved (each writer hashes the file it wrote) under their staged
// names first; only then are they renamed into place, the data first, the manifest last. A save
// that fails before the renames (a full disk, say) therefore leaves the old pair whole and
// loadable. A stop between the two renames leaves the new data under the old manifest, a pair that
// does not match, which the next start replaces with the package's pair before updating again.
// Each file's failures keep their own dialog: "[HT-012]" the manifest, "[HT-013]" the data.
player::Routine HybridStart::SaveLatestPair(ByteBlock latestManifestData, ByteBlock latestDataBytesOut) {
  const std::string stagedManifest = player::FileSystem::StagedPathFor(_LOCAL_MANIFEST_PATH);
  const std::string stagedData = player::FileSystem::StagedPathFor(_LOCAL_DATA_PATH);
  for (;;) {
    co_await Writers::Run(Writers::Operators(stagedManifest, latestManifestData), nullptr,
                          Choice("[HT-012] save m failed"));
    co_await Writers::Run(Writers::Operators(stagedData, latestDataBytesOut), nullptr,
                          Choice("[HT-013] save h failed"));
    player::FileSystem& files = player::FileSystem::Current();
    if (const player::FileResult placed = files.Replace(stagedData, _LOCAL_DATA_PATH); !placed) {
      Log("SaveLatestPair data not put in place: " + placed.Error(), LogLevel::Error);
      co_await datastage::AskTryAgain(*this, "[HT-013] save h failed", "");
      continue;
    }
    if (const player::FileResult placed = files.Replace(stagedManifest, _LOCAL_MANIFEST_PATH); !placed) {
      Log("SaveLatestPair manifest not put in place: " + placed.Error(), LogLevel::Error);
      co_await datastage::AskTryAgain(*this, "[HT-012] save m failed", "");
      continue;
    }
    co_return;
  }
}

}  // namespace OrvelHybrid
