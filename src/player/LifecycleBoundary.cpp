#include "player/LifecycleBoundary.h"

#include "player/EngineLog.h"

namespace player {

std::string ExceptionText(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void LogBoundaryException(std::string_view where, const std::exception_ptr& error) {
  // Logging must not throw out of the boundary; a failing log line is all that is lost.
  try {
    EngineLog::Exception(std::string(where) + ": " + ExceptionText(error));
  } catch (...) {  // NOLINT(bugprone-empty-catch): nowhere left to report a failed log write
  }
}

}  // namespace player
