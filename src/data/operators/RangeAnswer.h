#pragma once
// What a resumed download does with the server's answer to its request for the rest of a file
// (HTTP Range, "bytes=OFFSET-"): append it, take it as the whole file anew, or refuse it. The
// rules of the resumable reader (HybridResumableWebDataReader.h), apart from the transfer:
//
//   200, no range asked for         Append: the file from its start
//   200 to a range request          StartOver: the server ignored the range (or the file changed,
//                                   If-Range): the body is the whole file, from its start
//   206 "bytes OFFSET-(L-1)/L"      Append, when L is the expected length and the answer's ETag,
//                                   if both sides have one, is the one kept with the bytes before
//   206 of another start, end or    Refuse: the bytes kept so far are dropped and the next
//     length, a changed ETag, a     attempt starts over
//     206 nobody asked for, 416
//   any other status                Ignore: not a body to keep; the bytes kept so far stay for the
//                                   next attempt (a 503 says nothing about them)
//
// Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace OrvelHybrid::RangeAnswer {

enum class Verdict { Append, StartOver, Refuse, Ignore };

struct Judgement {
  Verdict verdict = Verdict::Ignore;
  std::string why;  // for the log line of StartOver and Refuse
};

// The answer `status` with its Content-Range and ETag headers (none when absent) to a request for
// the bytes from `offset` (0: the whole file) of a file of `expectedLength` bytes whose kept bytes
// came with the ETag `keptEtag` (empty when none was known).
Judgement Judge(long status, const std::optional<std::string>& contentRange,
                const std::optional<std::string>& etag, std::uint64_t offset, std::uint64_t expectedLength,
                const std::string& keptEtag);

// The request header that asks for the rest from `offset`: "bytes=OFFSET-".
std::string RangeHeader(std::uint64_t offset);

}  // namespace OrvelHybrid::RangeAnswer
