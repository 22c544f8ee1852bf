#pragma once
// The boundary around code the frame loop calls but does not own: lifecycle calls of components,
// render callbacks, toolkit hooks that run the script layer's callables. An exception that leaves
// such a call is written to the engine log and goes no further, so the frame goes on. Main thread.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace player {

// The text of an exception for a log line: what() of a std::exception, "unknown exception" for
// anything else, "" for no exception.
std::string ExceptionText(const std::exception_ptr& error);

// Writes "<where>: <text>" to the engine log as an exception line.
void LogBoundaryException(std::string_view where, const std::exception_ptr& error);

// Runs `call`; returns false when it threw (the exception is logged under `where`).
template <class F>
bool CallGuarded(std::string_view where, F&& call) noexcept {
  try {
    std::forward<F>(call)();
    return true;
  } catch (...) {
    LogBoundaryException(where, std::current_exception());
    return false;
  }
}

}  // namespace player
