#include "ReportLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace hybrid_devserver {

namespace {

std::runtime_error SystemError(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " '" + path.string() + "': " + std::strerror(errno));
}

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw SystemError("cannot write reports file", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace

ReportLog::ReportLog(std::filesystem::path file) : _path(std::move(file)) {
  _fd = ::open(_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (_fd < 0) throw SystemError("cannot open reports file", _path);
  // A line cut short by a crash must not swallow the next report: start it on a fresh line.
  struct stat info {};
  if (::fstat(_fd, &info) == 0 && info.st_size > 0) {
    std::ifstream in(_path, std::ios::binary);
    in.seekg(-1, std::ios::end);
    char last = '\n';
    if (in.get(last) && last != '\n') WriteAll(_fd, "\n", _path);
  }
}

ReportLog::~ReportLog() {
  if (_fd >= 0) ::close(_fd);
}

nlohmann::ordered_json ReportLog::MakeRecord(const std::vector<FormField>& form, std::string_view from) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [name, value] : form) {
    nlohmann::ordered_json stored = value;
    if (name == "e_t") {
      auto parsed = nlohmann::ordered_json::parse(value, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object()) stored = std::move(parsed);
    }
    fields[name] = std::move(stored);
  }
  return {{"received", UtcNow()}, {"from", std::string(from)}, {"form", std::move(fields)}};
}

void ReportLog::Append(const nlohmann::ordered_json& record) {
  // Form bytes need not be UTF-8; invalid sequences are stored as U+FFFD rather than dropped.
  std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line += '\n';
  player::MutexLock lock(_mutex);
  WriteAll(_fd, line, _path);
  if (::fsync(_fd) != 0) throw SystemError("cannot flush reports file", _path);
}

nlohmann::ordered_json ReportLog::ReadAll() const {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  player::MutexLock lock(_mutex);
  std::ifstream in(_path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto record = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!record.is_discarded()) all.push_back(std::move(record));
  }
  return all;
}

}  // namespace hybrid_devserver
