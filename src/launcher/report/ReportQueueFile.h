#pragma once
// The error reports that no server has accepted yet, kept in a file of the persistent data folder
// so that a report made while no SSO server answered is still sent at a later start, after the
// player quit or was killed. The poster (HybridErrorPoster) adds each report it queues and removes
// it once a server accepted it; the forms are those it sends, unchanged.
//
// The file holds one report per line, its form's fields as a JSON array of [name, value] pairs, in
// the order they were queued. Every change rewrites the whole file through
// FileSystem::WriteAtomically, so after a stop at any point it holds the queue either before or
// after that change, never a torn line. The queue is bounded (kMaxReports reports, kMaxBytes bytes
// of file): when a new report would pass a bound, the oldest go first, each with an engine log
// line. A file that cannot be written is reported in the engine log and the reports stay queued
// in memory. Lines that cannot be read (damaged outside the launcher) are skipped with a log line.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/net/WebForm.h"

namespace OrvelHybrid {

class ReportQueueFile {
 public:
  static constexpr std::size_t kMaxReports = 100;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 10;

  struct Entry {
    std::uint64_t id;  // for Remove; unique within the process
    player::WebForm form;
  };

  // Reads the reports an earlier run left at `path` (none when there is no file).
  explicit ReportQueueFile(std::string path);

  const std::string& Path() const { return _path; }
  // The stored reports, oldest first.
  const std::vector<Entry>& Entries() const { return _entries; }
  // Stores `form` behind the others (dropping the oldest when a bound would be passed) and gives
  // its id. A form that alone passes kMaxBytes is not stored (a log line says so); its id then
  // names no entry.
  std::uint64_t Add(player::WebForm form);
  // Forgets the report with `id` (a server accepted it); an unknown id changes nothing.
  void Remove(std::uint64_t id);

 private:
  static std::string Line(const player::WebForm& form);
  std::size_t Bytes() const;
  void Save() const;

  std::string _path;
  std::vector<Entry> _entries;
  std::vector<std::string> _lines;  // the stored line of each entry, kept for the size bound
  std::uint64_t _nextId = 1;
};

}  // namespace OrvelHybrid
