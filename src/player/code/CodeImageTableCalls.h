#pragma once
// What every C table for code images (CodeImageInterfaces) does at its edge: a text that may be
// NULL, a refusal written to the engine log as "<table>: <why>" and given as -1, and a guard that
// turns any C++ exception into such a refusal, so that none crosses into an image. Main thread,
// like the tables.
#include <exception>
#include <string>

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"

namespace player {

class CodeImageTableCalls {
 public:
  static constexpr int kOk = 0;
  static constexpr int kRefused = -1;

  explicit constexpr CodeImageTableCalls(const char* table) : _table(table) {}

  // NULL stands for "".
  static std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

  int Refuse(const std::string& why) const {
    EngineLog::Warning(std::string(_table) + ": " + why);
    return kRefused;
  }

  // Runs one table function's body (which gives kOk or kRefused).
  template <class F>
  int Guarded(const char* what, F&& body) const noexcept {
    try {
      return body();
    } catch (...) {
      try {
        return Refuse(std::string(what) + ": " + ExceptionText(std::current_exception()));
      } catch (...) {
        return kRefused;
      }
    }
  }

 private:
  const char* _table;
};

}  // namespace player
