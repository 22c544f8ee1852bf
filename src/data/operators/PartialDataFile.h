#pragma once
// The partial file of the full download: the bytes of the latest hybrid data that have arrived so
// far, kept in the persistent data folder beside the local data file under a name that holds the
// data hash it is expected to reach, "<data file>.<HashOut>.part", so that a later attempt or the
// next start asks only for the rest.
//
// It begins with one line, "HYBRID-PARTIAL 1 <ETag>" and a line feed ("-" when the server gave
// no ETag), followed by the bytes from the data's first byte on. There is at most one per data
// file: the update removes every other one as soon as it knows the expected hash (Prune). It is
// never one of the temporaries the start-up sweep removes (FileSystem::ParseTemporaryName knows
// no such name): it must outlive the process. Its bytes only ever become the data through the
// reader's MD5 check of the whole.
//
// Every file operation goes through player::FileSystem::Current(). One thread at a time per
// object; ReadKept may run on a worker task while nothing else uses the file.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/FileSystem.h"

namespace OrvelHybrid {

class PartialDataFile {
 public:
  explicit PartialDataFile(std::string path) : _path(std::move(path)) {}

  // "<dataPath>.<hashOut>.part".
  static std::string PathFor(const std::string& dataPath, const std::string& hashOut);
  // Removes every partial file of `dataPath` but the one for `keepHash` (all without one), with an
  // engine log line each; returns how many were removed.
  static int Prune(const std::string& dataPath, const std::optional<std::string>& keepHash);

  const std::string& Path() const { return _path; }

  struct Kept {
    bool exists = false;
    std::uint64_t bytes = 0;             // of the data, the header not counted
    std::string etag;                    // empty when the server gave none
    std::optional<std::string> problem;  // a file that cannot be read or is not of this form
  };
  // What the file holds now.
  Kept Look();

  // Starts the file anew (what was there is removed), with `etag` in its header, open for Append.
  player::FileResult Begin(const std::string& etag);
  // Opens the file as it is (after Look) for Append.
  player::FileResult Open();
  player::FileResult Append(std::span<const std::uint8_t> bytes);
  player::FileResult Close();
  // Removes the file; a missing file is no failure.
  player::FileResult Remove();
  // The first `length` bytes of the data it holds (after Look or Begin).
  player::FileValue<player::FileSystem::Bytes> ReadKept(std::uint64_t length) const;

 private:
  std::string _path;
  std::uint64_t _headerBytes = 0;
  std::unique_ptr<player::WritableFile> _file;
};

}  // namespace OrvelHybrid
