/*
 * Downloads a data block into a partial file that survives a cut transfer, so that a later attempt
 * can ask for just the missing bytes. DoLoadFile() inspects the kept file, sends a request from
 * its end and lets the body sink append each piece as it arrives. The sink and the attempt share
 * one Transfer, whose judgement of the answer decides whether the kept bytes are extended,
 * replaced, dropped or left alone. Once the file has the expected length, TakeFinishedFile() reads
 * and hashes it on a worker task and hands the block to the base reader.
 */
#include "data/operators/HybridResumableWebDataReader.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "data/operators/PartialDataFile.h"
#include "data/operators/RangeAnswer.h"
#include "data/operators/TaskMD5.h"
#include "data/operators/WebRequestTimeout.h"
#include "player/EngineLog.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

namespace {

// What one attempt's transfer did with the body; shared by the request's sink and the attempt.
struct Transfer {
  explicit Transfer(std::string path) : partial(std::move(path)) {}
  PartialDataFile partial;
  std::uint64_t offset = 0;  // the data's bytes before this answer's body
  // Counts this answer's appended bytes alone, so offset + written is the length the partial file
  // has reached.
  std::uint64_t written = 0;
  bool judged = false;
  RangeAnswer::Judgement judgement;
  std::optional<std::string> writeFailure;
};

}  // namespace

HybridResumableWebDataReader::HybridResumableWebDataReader(std::string url, std::string dataMD5,
                                                           std::string partialPath,
                                                           std::uint64_t expectedLength, int retryCount,
                                                           float timeout, bool checkInput)
    : HybridDataReader(std::move(url), std::move(dataMD5), retryCount, timeout, checkInput),
      _partialPath(std::move(partialPath)),
      _expectedLength(expectedLength) {}

// Goes to the engine log as well as the operator's sink, so the line is not lost when no sink is
// set.
void HybridResumableWebDataReader::Note(const std::string& line) const {
  player::EngineLog::Warning("full download: " + line);
  Log(line);
}

void HybridResumableWebDataReader::RemovePartial() {
  (void)PartialDataFile(_partialPath).Remove();
}

player::Routine HybridResumableWebDataReader::DoLoadFile() {
  auto transfer = std::make_shared<Transfer>(_partialPath);
  PartialDataFile::Kept kept = transfer->partial.Look();
  // Both branches clear kept, and the rest then runs as if no file existed. The length check also
  // keeps the unsigned subtraction for the body limit from wrapping, as it would with 1200 bytes
  // kept of 1000.
  if (kept.problem) {
    Note(*kept.problem + ": started over");
    (void)transfer->partial.Remove();
    kept = {};
  } else if (kept.bytes > _expectedLength) {
    Note("the partial download holds " + std::to_string(kept.bytes) + " bytes, more than the data's " +
         std::to_string(_expectedLength) + ": started over");
    (void)transfer->partial.Remove();
    kept = {};
  }
  transfer->offset = kept.bytes;
  _lastRangeStart = kept.bytes;
  // The exists test matters for an expected length of 0: without a file the byte counts match too,
  // yet there is nothing to read.
  if (kept.bytes == _expectedLength && kept.exists) {
    co_await TakeFinishedFile();
    co_return;
  }

  auto request = player::WebRequest::Get(PathToFile);
  request->SetTimeout(RequestTimeoutFor(Timeout));
  // The data's limit is its stored length; a resumed request's is the rest of it.
  request->SetMaxBodyBytes(std::max<std::uint64_t>(_expectedLength - kept.bytes, 1));
  // With 400 of 1000 bytes kept, the request asks for the data from byte 400 and its body limit is
  // 600.
  if (kept.bytes > 0) {
    request->SetRequestHeader("Range", RangeAnswer::RangeHeader(kept.bytes));
    // If-Range makes the server send the rest only while its file still has this tag; otherwise it
    // answers with the whole file.
    if (!kept.etag.empty()) request->SetRequestHeader("If-Range", kept.etag);
  }
  const std::uint64_t expected = _expectedLength;
  const std::string keptEtag = kept.etag;
  // The answer is judged at its first piece, when its status and headers are known.
  auto judge = [transfer, expected, keptEtag](const player::WebRequest& answer) {
    // Called by the sink and again after the wait. A second judgement would be wrong after
    // StartOver, because offset has been set to 0 by then.
    if (transfer->judged) return;
    transfer->judged = true;
    transfer->judgement =
        RangeAnswer::Judge(answer.ResponseCode(), answer.ResponseHeader("Content-Range"),
                           answer.ResponseHeader("ETag"), transfer->offset, expected, keptEtag);
  };
  // The request holds the sink, so a shared pointer captured in it would keep the request alive
  // through itself.
  std::weak_ptr<player::WebRequest> self = request;
  request->SetBodySink([transfer, judge, self](std::span<const std::uint8_t> piece) {
    if (!transfer->judged) {
      const auto answer = self.lock();
      if (!answer) return false;
      judge(*answer);
      const RangeAnswer::Verdict verdict = transfer->judgement.verdict;
      if (verdict == RangeAnswer::Verdict::Refuse) return false;
      if (verdict == RangeAnswer::Verdict::Append || verdict == RangeAnswer::Verdict::StartOver) {
        if (verdict == RangeAnswer::Verdict::StartOver) transfer->offset = 0;
        const std::string etag = answer->ResponseHeader("ETag").value_or("");
        // Begin() starts a file under the answer's tag, also for a first download; Open()
        // continues behind the kept bytes.
        const player::FileResult opened =
            transfer->offset == 0 ? transfer->partial.Begin(etag) : transfer->partial.Open();
        if (!opened) {
          transfer->writeFailure = opened.Error();
          return false;
        }
      }
    }
    if (transfer->judgement.verdict == RangeAnswer::Verdict::Ignore) return true;  // an error page: not data
    if (const player::FileResult appended = transfer->partial.Append(piece); !appended) {
      transfer->writeFailure = appended.Error();
      return false;
    }
    // Counted after Append() succeeded, so a failed piece does not enter the total.
    transfer->written += piece.size();
    return true;
  });
  request->Send();
  std::function<void()> eachFrame;
  if (_progress) eachFrame = [this, transfer] { _progress(transfer->offset + transfer->written); };
  co_await WaitForRequest(request, Deadline(), eachFrame);
  // The wait can end at the deadline with the transfer still going. It has to stop before the file
  // is closed and the totals are read.
  AbortIfRunning(*request);
  judge(*request);  // an answer without a body
  (void)transfer->partial.Close();
  const std::uint64_t held = transfer->offset + transfer->written;
  if (_progress) _progress(held);
  // The request's results are copied out here because SafeDispose() below releases it.
  const bool complete = request->Result() == player::WebRequestResult::Success;
  const bool overLimit = request->BodyOverLimit();
  const std::string requestError = request->Error();
  const RangeAnswer::Verdict verdict = transfer->judgement.verdict;
  SafeDispose(request, [&request] { request->Abort(); });

  // Fail() ends the whole operator here, whatever attempts remain.
  if (overLimit && kept.bytes == 0) {
    // The whole data asked for and more sent: the same bytes would only come again.
    (void)transfer->partial.Remove();
    Fail(requestError);
    co_return;
  }
  // With 400 of 1000 bytes kept, a whole-file answer of 1000 bytes breaks the limit of 600.
  // Removing the file gives the next attempt a limit of 1000.
  if (overLimit && verdict == RangeAnswer::Verdict::StartOver) {
    // The whole file where the rest was asked for is over the rest's limit: the next attempt asks
    // for the whole file.
    Note(transfer->judgement.why + ": the kept bytes are dropped, the next attempt starts over");
    (void)transfer->partial.Remove();
    co_return;
  }
  if (verdict == RangeAnswer::Verdict::StartOver) Note(transfer->judgement.why + ": started over");
  if (verdict == RangeAnswer::Verdict::Refuse) {
    Note(transfer->judgement.why + ": the kept bytes are dropped, the next attempt starts over");
    (void)transfer->partial.Remove();
    co_return;
  }
  if (verdict == RangeAnswer::Verdict::Ignore) co_return;  // the kept bytes wait for the next attempt
  if (overLimit) {
    Note("the answer goes on past the data's " + std::to_string(expected) +
         " bytes: the kept bytes are dropped, the next attempt starts over");
    (void)transfer->partial.Remove();
    co_return;
  }
  // Tested before the incomplete case, so that a disk failure is not reported as a cut transfer.
  if (transfer->writeFailure) {
    Note("the partial download cannot be written (" + *transfer->writeFailure + "); " + std::to_string(held) +
         " bytes are kept");
    co_return;
  }
  // The file stays. With offset 400 and 250 bytes written, the next attempt finds 650 bytes and
  // continues there.
  if (!complete) {
    if (transfer->written > 0)
      Note("cut at byte " + std::to_string(held) + " of " + std::to_string(expected) +
           ": the next attempt asks for the rest");
    co_return;
  }
  // The request succeeded but the length is wrong, so this is no cut to resume from: an answer
  // ending at 900 of 1000 is discarded.
  if (held != expected) {
    Note("the answer ended at byte " + std::to_string(held) + " of " + std::to_string(expected) +
         ": the kept bytes are dropped, the next attempt starts over");
    (void)transfer->partial.Remove();
    co_return;
  }
  co_await TakeFinishedFile();
}

// Reached from a transfer that just completed or from a file already full when the attempt began.
// Returning early leaves _data null, which the base treats as an attempt without an outcome.
player::Routine HybridResumableWebDataReader::TakeFinishedFile() {
  struct Finished {
    ByteBlock data;
    std::string md5;
    std::string failure;
  };
  // The task shares this object and copies the length instead of capturing the reader, so it can
  // run on after the wait has given up at the deadline.
  auto partial = std::make_shared<PartialDataFile>(_partialPath);
  if (const PartialDataFile::Kept kept = partial->Look(); kept.problem || kept.bytes != _expectedLength)
    co_return;
  const std::uint64_t length = _expectedLength;
  std::shared_ptr<player::Task<Finished>> task;
  try {
    task = player::WorkerPool::Shared().Run<Finished>([partial, length] {
      Finished finished;
      player::FileValue<player::FileSystem::Bytes> bytes = partial->ReadKept(length);
      // The file may have changed since Look(), so the size is checked again on what was really
      // read.
      if (!bytes || bytes.Value().size() != length) {
        finished.failure = bytes ? "it is shorter than it was" : bytes.Error();
        return finished;
      }
      finished.md5 = TaskMD5::OfBytes(bytes.Value());
      finished.data = MakeBlock(std::move(bytes.Value()));
      return finished;
    });
  } catch (...) {
    co_return;  // no task to read on: the attempt ends without data
  }
  const player::TaskWaitResult read = co_await player::WaitForTask(task, Deadline());
  if (!read.Done()) co_return;
  Finished finished = std::move(task->Result());
  if (!finished.failure.empty()) {
    Note("the finished partial download cannot be read (" + finished.failure + "): started over");
    RemovePartial();
    co_return;
  }
  // The base compares the MD5 too, but the mismatch must be caught here to delete the file.
  // Otherwise the next attempt would find it at full length and load the same bad bytes without a
  // request.
  if (!DataMD5.empty() && finished.md5 != DataMD5) {
    Note("the finished partial download has the MD5 " + finished.md5 + ", not the data's " + DataMD5 +
         ": started over");
    RemovePartial();
    co_return;
  }
  _data = std::move(finished.data);
  // Handing over the text spares the base a second hash of the block.
  if (!DataMD5.empty()) _loadedMD5 = std::move(finished.md5);
}

}  // namespace OrvelHybrid
