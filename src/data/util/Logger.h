#pragma once
// The switchable diagnostic log of the base library. While DEBUG is false (the state at start)
// every logging method writes nothing; only Available() and SetDebug() act then. While it is true
// the methods write to the engine log (player::EngineLog).
//
// DEBUG is a plain flag set from the main thread; the logging methods may be called from any
// thread (the engine log itself is thread-safe).
//
// The engine object "context" of the two-argument forms is accepted for the script layer's sake,
// but the engine log keeps no per-line context, so it does not change what is written.
#include <exception>
#include <string>
#include <string_view>

#include "data/util/Format.h"

class Logger {
 public:
  static inline bool DEBUG = false;

  static bool Available() { return DEBUG; }
  // When `debug` differs from DEBUG: sets it and writes "<color=yellow> Game Open LOG True </color>"
  // (or False) to the information log, whatever the new value.
  static void SetDebug(bool debug);

  static void Log(std::string_view message);
  static void Log(std::string_view message, const void* context);
  static void LogRed(std::string_view message);
  static void LogYellow(std::string_view message);
  static void LogBlue(std::string_view message);
  static void LogGreen(std::string_view message);
  static void LogCyan(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogWarning(std::string_view message, const void* context);
  static void LogError(std::string_view message);
  static void LogError(std::string_view message, const void* context);
  static void LogException(const std::exception& e);

  // The information log gets OrvelHot::Format(format, args...); the text is only composed while
  // DEBUG is true.
  template <typename... Args>
  static void LogFormat(std::string_view format, const Args&... args) {
    if (!DEBUG) return;
    Log(OrvelHot::Format(format, args...));
  }
};
