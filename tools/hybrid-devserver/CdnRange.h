// How the dev server answers a CDN request with a Range header, as a CDN does for a client that
// resumes a download: one range "bytes=FIRST-", "bytes=FIRST-LAST" or "bytes=-SUFFIX" of a file
// gets 206 with its Content-Range; a range that starts past the end gets 416 ("bytes */SIZE"); an
// If-Range that names another ETag than the file's, or several ranges, get the whole file (200),
// as RFC 9110 lets a server do. (A unit other than bytes the HTTP library answers with 416 itself.) Every
// file is served with its ETag, made from its size and modification time. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hybrid_devserver {

struct CdnRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;  // for Part: the bytes first..last
  std::uint64_t last = 0;

  // `range` and `ifRange` are the request's header values ("" when absent).
  static CdnRange For(const std::string& range, const std::string& ifRange, const std::string& etag,
                      std::uint64_t size);
  // "bytes FIRST-LAST/SIZE" of a Part, "bytes */SIZE" of an Unsatisfiable range.
  std::string ContentRange(std::uint64_t size) const;
};

// The ETag of a file of `size` bytes last changed at `modifiedNanoseconds`.
std::string CdnETag(std::uint64_t size, std::int64_t modifiedNanoseconds);

}  // namespace hybrid_devserver
