// The reports file: every error report the launcher posts is appended as one JSON line and
// flushed to disk before the post is answered. The file is opened for appending only and never
// truncated, so reports survive restarts; it is written through player::FileSystem. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FormText.h"
#include "player/FileSystem.h"
#include "player/Mutex.h"

namespace hybrid_devserver {

class ReportLog {
 public:
  // Opens (creating with mode 0600) the file. Throws std::runtime_error when it cannot.
  explicit ReportLog(std::filesystem::path file);
  ~ReportLog();
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;

  const std::filesystem::path& Path() const { return _path; }

  // The record of one report: {"received": UTC time, "from": client address, "form": {fields in
  // the order posted}}. A field "e_t" that holds a JSON object text is stored as that object;
  // when a field name repeats, the later value wins. The caller has refused an "e_t" nesting
  // deeper than kMaxJsonDepth (JsonNesting.h); one that still does is stored as text.
  static nlohmann::ordered_json MakeRecord(const std::vector<FormField>& form, std::string_view from);

  // Appends the record as one line and fsyncs. Throws std::runtime_error on a write failure.
  void Append(const nlohmann::ordered_json& record);

  // Every record in the file, oldest first, as a JSON array. Lines that do not parse (a write
  // cut short by a crash) or nest deeper than a record can are skipped.
  nlohmann::ordered_json ReadAll() const;

 private:
  std::filesystem::path _path;
  mutable player::Mutex _mutex;  // one append or read of the file at a time
  std::unique_ptr<player::WritableFile> _file GUARDED_BY(_mutex);
};

}  // namespace hybrid_devserver
