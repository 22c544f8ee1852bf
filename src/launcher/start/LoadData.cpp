// The loading of the code images: the local manifest and data read once more, the data cut into
// its images by the manifest's items, metadata images first, then code images, one at a time.
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "data/stream/MemoryStream.h"
#include "data/util/Format.h"
#include "launcher/start/CodeImageHandOver.h"
#include "launcher/start/DataStageHelpers.h"
#include "launcher/start/HybridStart.h"
#include "launcher/start/ManifestParser.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

namespace {

const player::WaitForSeconds _GENERAL_SPAN{1.0f};

// Hand-overs of one item that fail in a row before the choice dialog asks the player.
constexpr int kFailuresBeforeDialog = 3;

// Copies `length` bytes from `start` of the data (checked to lie within it) into a new array; for
// a worker task. It reads the bytes where they lie and leaves the stream's position alone, so the
// copies of two items may overlap (the next item is copied while the current one is handed over).
Bytes ReadItem(const OrvelHot::MemoryStream& ms, std::int64_t start, std::int64_t length) {
  const auto item = ms.Data().subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  return Bytes(item.begin(), item.end());
}

// Starts the copy of `item` on a worker task; none when it cannot start.
std::shared_ptr<player::Task<Bytes>> StartItemRead(const std::shared_ptr<OrvelHot::MemoryStream>& ms,
                                                   const std::shared_ptr<HybridManifestItem>& item) {
  try {
    if (!item || !ms) throw std::invalid_argument("no item or no data");
    const std::int64_t start = item->Start();
    const std::int64_t length = item->Length();
    // Every item lies within the data; one that does not belongs to a damaged manifest, and is
    // neither allocated nor handed over.
    if (start < 0 || length < 0 || start + length > ms->Length())
      throw std::out_of_range("item outside the data");
    return player::WorkerPool::Shared().Run<Bytes>(
        [ms, start, length] { return ReadItem(*ms, start, length); });
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

player::Routine HybridStart::DoLoadData(std::shared_ptr<OrvelHot::MemoryStream> ms, HybridManifestItems items,
                                        std::function<bool(int index, const Bytes& bytes)> onDataLoaded) {
  if (!items) co_return;
  int failures = 0;
  std::size_t index = 0;
  // The copy of the item after the one being handed over, started before that hand-over.
  std::shared_ptr<player::Task<Bytes>> next;
  std::size_t nextIndex = 0;
  while (index < items->size()) {
    const std::shared_ptr<HybridManifestItem> item = (*items)[index];
    const int i = static_cast<int>(index);
    std::shared_ptr<player::Task<Bytes>> task;
    if (next && nextIndex == index) {
      task = std::move(next);
    } else {
      task = StartItemRead(ms, item);
    }

    bool accepted = false;
    if (task) {
      const player::TaskWaitResult copied = co_await player::WaitForTask(task);
      if (copied.Done()) {
        if (!next && index + 1 < items->size()) {
          next = StartItemRead(ms, (*items)[index + 1]);
          nextIndex = index + 1;
        }
        try {
          accepted = onDataLoaded && onDataLoaded(i, task->Result());
        } catch (...) {
          accepted = false;
        }
      }
    }
    if (accepted) {
      ++index;
      failures = 0;
      continue;
    }
    if (++failures >= kFailuresBeforeDialog) {
      failures = 0;
      co_await datastage::AskTryAgain(
          *this, "[HT-016] load part3 failed",
          item ? OrvelHot::Format("index={0} start={1} length={2}", i, item->Start(), item->Length())
               : OrvelHot::Format("index={0}", i));
      continue;
    }
    if (task) {
      co_await player::NextFrame{};
    } else {
      co_await _GENERAL_SPAN;
    }
  }
}

player::Routine HybridStart::LoadData() {
  datastage::Progress(*this, 0.9f, "manifest for loading");
  const std::string manifestPath = _LOCAL_MANIFEST_PATH;
  const std::string dataPath = _LOCAL_DATA_PATH;

  // LoadSafeFile ends without a word when the file is missing; that cannot happen after the
  // earlier stages, but if it does the player is asked rather than left without a dialog.
  std::shared_ptr<HybridManifest> manifest;
  for (;;) {
    manifest = co_await LoadManifestFile(manifestPath, ManifestRequirement::HashIn);
    if (manifest) break;
    co_await datastage::AskTryAgain(*this, "[HT-014] read part1 failed", "");
  }
  Log(OrvelHot::Format("LoadData 0 load manifest finish HashOut={0} LengthOut={1} HashIn={2} LengthIn={3}",
                       manifest->HashOut(), manifest->LengthOut(), manifest->HashIn(), manifest->LengthIn()));

  ByteBlock dataBytes;
  for (;;) {
    dataBytes = co_await LoadSafeBytes(dataPath, "", manifest->HashOut().value_or(""),
                                       [](const ByteBlock& plain) { return plain && !plain->empty(); });
    if (dataBytes) break;
    co_await datastage::AskTryAgain(*this, "[HT-014] read part1 failed", "");
  }

  datastage::Progress(*this, 0.95f, "code images");
  auto ms = std::make_shared<OrvelHot::MemoryStream>(dataBytes);

  co_await DoLoadData(ms, manifest->MetaItems(), [this](int index, const Bytes& bytes) {
    int result = 2;
    try {
      const auto& load = CodeImageHandOver::LoadMetadata();
      if (!load) throw std::runtime_error("no metadata loader");
      result = load(bytes);
    } catch (const std::exception& e) {
      result = 2;
      Log(OrvelHot::Format("LoadData 2 index={0} throws exception: {1} bytes.Length={2}", index, e.what(),
                           bytes.size()));
    } catch (...) {
      result = 2;
      Log(OrvelHot::Format("LoadData 2 index={0} throws exception: {1} bytes.Length={2}", index, "unknown",
                           bytes.size()));
    }
    Log(OrvelHot::Format("LoadData 3 index={0} result={1}", index, result));
    return result == 0 || result == 5;
  });

  co_await DoLoadData(ms, manifest->DataItems(), [this](int index, const Bytes& bytes) {
    try {
      const auto& load = CodeImageHandOver::LoadCode();
      if (!load) throw std::runtime_error("no code loader");
      load(bytes);
      Log(OrvelHot::Format("LoadData 4 index={0} success", index));
      return true;
    } catch (const std::exception& e) {
      Log(OrvelHot::Format("LoadData 5 index={0} failed:\n{1}:{2}\n{3}", index, typeid(e).name(), e.what(),
                           ""));
    } catch (...) {
      Log(OrvelHot::Format("LoadData 5 index={0} failed:\n{1}:{2}\n{3}", index, "unknown", "", ""));
    }
    return false;
  });
  ms.reset();
}

}  // namespace OrvelHybrid
