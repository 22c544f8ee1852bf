#pragma once
// The engine log: information, warning, error and exception lines. Every line is also handed to
// the registered listeners (tests read the log through one; the desktop player writes a file).
// Thread-safe: lines may be written from any thread.
#include <functional>
#include <string>
#include <vector>

#include "player/Mutex.h"

namespace player {

enum class LogLevel { Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

class EngineLog {
 public:
  using Listener = std::function<void(LogLevel, const std::string&)>;

  static void Info(const std::string& line) { Write(LogLevel::Info, line); }
  static void Warning(const std::string& line) { Write(LogLevel::Warning, line); }
  static void Error(const std::string& line) { Write(LogLevel::Error, line); }
  static void Exception(const std::string& line) { Write(LogLevel::Exception, line); }
  static void Write(LogLevel level, const std::string& line);

  // Returns an id for RemoveListener. Listeners are called under the log's lock, in order.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);

  // Whether lines also go to standard error (on by default; tests may switch it off).
  static void SetEcho(bool echo);

 private:
  struct State {
    Mutex mutex;
    std::vector<std::pair<int, Listener>> listeners GUARDED_BY(mutex);
    int nextId GUARDED_BY(mutex) = 1;
    bool echo GUARDED_BY(mutex) = true;
  };
  static State& GetState();
};

// Collects the lines of the engine log while it lives; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<LogLevel, std::string>> Lines() const;
  bool Contains(const std::string& fragment) const;
  void Clear();

 private:
  mutable Mutex _mutex;
  std::vector<std::pair<LogLevel, std::string>> _lines GUARDED_BY(_mutex);
  int _id;
};

}  // namespace player
