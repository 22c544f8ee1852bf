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
#include "data/operators/HybridResumableWebDataReader.h"
#include "data/operators/HybridWebDataReader.h"
#include "data/operators/PartialDataFile.h"
#include "data/util/Format.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/DownloadLimits.h"
#include "launcher/config/ReleaseKey.h"
#include "launcher/config/ResumeSetting.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/ManifestParser.h"
#include "launcher/start/PatchList.h"
#include "launcher/start/ReleaseCheck.h"
#include "launcher/ui/Multilanguage.h"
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

// Readers of `url`, `length` bytes expected and taken in at most (DownloadLimits), whose bytes move
// the bar inside the download step that begins at `from` (the next step begins at `to`).
Readers::OperatorGetter DownloadReaders(HybridStart& start, std::string url, std::string md5,
                                        std::int32_t length, float from, float to) {
  const std::uint64_t limit = DownloadLimits::OfLength(length);
  return [&start, url = std::move(url), md5 = std::move(md5), limit, from, to](int r, int t) {
    std::shared_ptr<HybridWebDataReader> reader = Readers::Build(r, t, url, md5, limit);
    if (reader) {
      reader->SetProgressObserver([&start, limit, from, to](std::uint64_t received) {
        start.SetDownloadProgress(received, limit, from, to);
      });
    }
    return reader;
  };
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
  datastage::Progress(*this, 0.2f, "latest manifest");
  std::string roots;
  if (_remoteDataRoots) {
    for (std::size_t i = 0; i < _remoteDataRoots->size(); ++i)
      roots += (i ? "," : "") + (*_remoteDataRoots)[i];
  }
  Log("UpdateHybridData 0 RemoteDataRoot=" + roots);
  const std::string localHashOut = HashOutOf(_localManifest);

  // A release that its statement does not vouch for is refused before anything is saved; the
  // refusal's "TryAgain" starts over on the next root.
  for (bool first = true;; first = false) {
    if (!first) datastage::Progress(*this, 0.2f, "latest manifest");
    const LatestManifest latest = co_await FetchLatestManifest();
    const std::string latestHashOut = *latest.manifest->HashOut();
    // One partial download at most: the one for the data now expected, if any.
    const std::string partialPath = PartialDataFile::PathFor(_LOCAL_DATA_PATH, latestHashOut);
    PartialDataFile::Prune(_LOCAL_DATA_PATH,
                           latestHashOut == localHashOut ? std::nullopt : std::optional(latestHashOut));
    if (latestHashOut == localHashOut) {
      Log("UpdateHybridData finish no need to update LocalManifest.HashOut=" + localHashOut +
          " latestManifest.HashOut=" + *latest.manifest->HashOut());
      co_return;
    }

    datastage::Progress(*this, 0.3f, "patch list");
    const std::optional<PatchChoice> patch = co_await ChoosePatch();
    datastage::Progress(*this, 0.4f, "patch choice");
    ByteBlock latestDataBytesOut;
    if (patch) latestDataBytesOut = co_await ApplyPatch(*patch, latest);

    datastage::Progress(*this, 0.65f, latestDataBytesOut ? "patched data" : "full download");
    if (!latestDataBytesOut) latestDataBytesOut = co_await DownloadLatestData(latest.manifest);

    if (latest.statement) {
      if (const auto problem = co_await ReleaseCheck::DataProblem(*latest.statement, latestDataBytesOut)) {
        (void)PartialDataFile(partialPath).Remove();  // the kept bytes are what was refused
        co_await RefuseRelease(*problem);
        continue;
      }
    }

    datastage::Progress(*this, 0.8f, "saving");
    co_await SaveLatestPair(latest.data, latestDataBytesOut);
    (void)PartialDataFile(partialPath).Remove();
    co_return;
  }
}

std::string HybridStart::ReleaseStatementUrl() const {
  return CurrentRemoteDataRoot() + "/" + RuntimeData::HybridID() + "/" + ReleaseStatement::kFileName;
}

player::Routine HybridStart::RefuseRelease(std::string problem) {
  player::EngineLog::Error("release refused: " + problem);
  Log("UpdateHybridData release refused: " + problem, LogLevel::Error);
  co_await datastage::AskTryAgain(*this, "[HT-018] check release failed",
                                  ReleaseStatementUrl() + ": " + problem,
                                  Multilanguage::GetString(Multilanguage::ReleaseRefusedKey));
}

// One reader (the runner's floors of attempts and time) from the root the manifest came from: a
// statement that cannot be had is refused like one that does not verify.
player::ValueRoutine<std::optional<ReleaseStatement>> HybridStart::FetchReleaseStatement(
    OrvelHot::Ed25519::PublicKey key, ByteBlock latestManifestData) {
  const std::string url = ReleaseStatementUrl();
  Log("UpdateHybridData 2 releaseStatementUrl=" + url);
  const std::shared_ptr<HybridWebDataReader> reader =
      Readers::Build(Readers::_MIN_RETRY_COUNT, Readers::_MIN_TIMEOUT, url, std::string(),
                     std::uint64_t{ReleaseStatement::kMaxBytes});
  if (reader) co_await reader->Operation();
  std::string problem = "the release statement cannot be downloaded";
  if (reader && reader->Success() && reader->Data()) {
    ReleaseStatementRead read = ReleaseStatement::Read(*reader->Data(), key);
    if (!read.statement) {
      problem = "the release statement " + read.problem;
    } else if (const auto mismatch = ReleaseCheck::ManifestProblem(*read.statement, RuntimeData::HybridID(),
                                                                   latestManifestData)) {
      problem = *mismatch;
    } else {
      co_return std::move(read.statement);
    }
  }
  co_await RefuseRelease(problem);
  co_return std::nullopt;
}

// Each manifest reader asks the next remote data root. A manifest that cannot be decrypted or
// parsed would fail the same way on every try, so "TryAgain" after "[HT-005]" downloads it again.
player::ValueRoutine<HybridStart::LatestManifest> HybridStart::FetchLatestManifest() {
  const std::string hybridId = RuntimeData::HybridID();
  const std::optional<OrvelHot::Ed25519::PublicKey> releaseKey = ReleaseKey::Configured();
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

    std::optional<ReleaseStatement> statement;
    if (releaseKey) {
      statement = co_await FetchReleaseStatement(*releaseKey, latestManifestData);
      if (!statement) continue;
    }

    std::shared_ptr<HybridManifest> latestManifest;
    co_await Cryptors::Run(
        Cryptors::Operators(false, latestManifestData, std::string()),
        [&latestManifest](HybridDataCryptor& cryptor) {
          latestManifest = ParseHybridManifest(cryptor.Result(), ManifestRequirement::HashOut);
          return latestManifest != nullptr;
        },
        ChooseThenLeave("[HT-005] check part2 m failed", "", nullptr));
    if (!latestManifest) continue;
    if (statement) {
      if (const auto problem = ReleaseCheck::VersionProblem(*statement, *latestManifest)) {
        co_await RefuseRelease(*problem);
        continue;
      }
    }
    co_return LatestManifest{latestManifestData, latestManifest, std::move(statement)};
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
player::ValueRoutine<ByteBlock> HybridStart::ApplyPatch(PatchChoice patch, LatestManifest latestRelease) {
  const std::shared_ptr<HybridManifest> latest = latestRelease.manifest;
  // The patch, the old data and their plain forms go with the routine that made the new data.
  const ByteBlock latestDataBytesIn = co_await PatchLocalData(std::move(patch), std::move(latestRelease));
  if (!latestDataBytesIn) co_return nullptr;

  datastage::Progress(*this, 0.6f, "encryption");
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

player::ValueRoutine<ByteBlock> HybridStart::PatchLocalData(PatchChoice patch, LatestManifest latestRelease) {
  const std::shared_ptr<HybridManifest> latest = latestRelease.manifest;
  const std::string localHashOut = HashOutOf(_localManifest);
  // A signed release offers only the patches its statement names.
  if (latestRelease.statement && !latestRelease.statement->PatchSha256(localHashOut)) {
    player::EngineLog::Warning("the release statement names no patch from " + localHashOut +
                               ": the full data is downloaded");
    co_return nullptr;
  }

  datastage::Progress(*this, 0.45f, "patch download");
  const std::string patchUrl =
      CurrentRemoteDataRoot() + "/" + RuntimeData::HybridID() + "/patch/" + localHashOut;
  Log("UpdateHybridData 10 patchDataUrl=" + patchUrl);
  ByteBlock patchData = DataOf(co_await Readers::RunForPassed(
      DownloadReaders(*this, patchUrl, patch.patchHashOut, patch.patchLength, 0.45f, 0.5f),
      [&patch](HybridWebDataReader& reader) { return HasLength(reader.Data(), patch.patchLength); },
      ChooseThenLeave("[HT-007] read part2 p failed", patchUrl, nullptr)));
  if (!patchData) co_return nullptr;
  // A patch its statement does not name is never applied: after the patch's dialog, the full data.
  if (latestRelease.statement) {
    if (const auto problem =
            co_await ReleaseCheck::PatchProblem(*latestRelease.statement, localHashOut, patchData)) {
      player::EngineLog::Error("release statement: " + *problem);
      co_await datastage::AskTryAgain(*this, "[HT-007] read part2 p failed", patchUrl);
      co_return nullptr;
    }
  }

  datastage::Progress(*this, 0.5f, "patch decryption");
  // The downloaded form goes with the decryption: only its plain form is needed from here on.
  const ByteBlock plainPatch = ResultOf(co_await Cryptors::RunForPassed(
      Cryptors::Operators(false, std::move(patchData), std::string()),
      [](HybridDataCryptor& cryptor) { return HasBytes(cryptor.Result()); },
      ChooseThenLeave("[HT-008] check part2 p failed", "", nullptr)));
  if (!plainPatch) co_return nullptr;

  datastage::Progress(*this, 0.55f, "patching");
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
  if (ResumeSetting::Enabled()) co_return co_await DownloadLatestDataResuming(latestDataUrl, latest);
  co_return DataOf(co_await Readers::RunForPassed(
      DownloadReaders(*this, latestDataUrl, *latest->HashOut(), latest->LengthOut(), 0.65f, 0.8f),
      [&latest](HybridWebDataReader& reader) { return HasLength(reader.Data(), latest->LengthOut()); },
      Choice("[HT-011] read part2 h failed", latestDataUrl)));
}

// The full download that keeps what arrived in the partial file and asks only for the rest.
player::ValueRoutine<ByteBlock> HybridStart::DownloadLatestDataResuming(
    std::string latestDataUrl, std::shared_ptr<HybridManifest> latest) {
  using Resuming = WaitUntilSuccess<HybridResumableWebDataReader>;
  const std::string partialPath = PartialDataFile::PathFor(_LOCAL_DATA_PATH, *latest->HashOut());
  const auto total = static_cast<std::uint64_t>(latest->LengthOut());
  const std::shared_ptr<HybridResumableWebDataReader> passed = co_await Resuming::RunForPassed(
      [this, latestDataUrl, partialPath, latest, total](int r, int t) {
        std::shared_ptr<HybridResumableWebDataReader> reader =
            Resuming::Build(r, t, latestDataUrl, *latest->HashOut(), partialPath, total);
        if (reader) {
          reader->SetProgressObserver(
              [this, total](std::uint64_t held) { SetDownloadProgress(held, total, 0.65f, 0.8f); });
        }
        return reader;
      },
      [&latest](HybridResumableWebDataReader& reader) {
        return HasLength(reader.Data(), latest->LengthOut());
      },
      Choice("[HT-011] read part2 h failed", latestDataUrl));
  co_return passed ? passed->Data() : nullptr;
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
