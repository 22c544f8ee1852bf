/*
 * Sends each line to standard error, if echo is on, and then to the listeners, all under one lock
 * so that lines from different threads do not mix. LogCapture is such a listener and stores the
 * lines behind its own mutex.
 */
#include "player/EngineLog.h"

#include <algorithm>
#include <cstdio>

namespace player {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Exception:
      return "exception";
  }
  return "info";
}

EngineLog::State& EngineLog::GetState() {
  // Built on first use, so logging also works during static initialisation.
  static State state;
  return state;
}

void EngineLog::Write(LogLevel level, const std::string& line) {
  State& state = GetState();
  MutexLock lock(state.mutex);
  if (state.echo) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.c_str());
  // A listener must not add or remove listeners, as the list is being walked.
  for (auto& [id, listener] : state.listeners) listener(level, line);
}

int EngineLog::AddListener(Listener listener) {
  State& state = GetState();
  MutexLock lock(state.mutex);
  int id = state.nextId++;
  state.listeners.emplace_back(id, std::move(listener));
  return id;
}

void EngineLog::RemoveListener(int id) {
  State& state = GetState();
  MutexLock lock(state.mutex);
  std::erase_if(state.listeners, [id](const auto& entry) { return entry.first == id; });
}

void EngineLog::SetEcho(bool echo) {
  State& state = GetState();
  MutexLock lock(state.mutex);
  state.echo = echo;
}

LogCapture::LogCapture()
    : _id(EngineLog::AddListener([this](LogLevel level, const std::string& line) {
        MutexLock lock(_mutex);
        _lines.emplace_back(level, line);
      })) {}

LogCapture::~LogCapture() {
  // Takes the log's lock, so a delivery in progress ends before the members are destroyed.
  EngineLog::RemoveListener(_id);
}

std::vector<std::pair<LogLevel, std::string>> LogCapture::Lines() const {
  MutexLock lock(_mutex);
  return _lines;
}

bool LogCapture::Contains(const std::string& fragment) const {
  MutexLock lock(_mutex);
  return std::any_of(_lines.begin(), _lines.end(),
                     [&](const auto& entry) { return entry.second.find(fragment) != std::string::npos; });
}

void LogCapture::Clear() {
  MutexLock lock(_mutex);
  _lines.clear();
}

}  // namespace player
