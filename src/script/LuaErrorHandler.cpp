/*
 * Turns the text of a Lua error into log lines and, if the bridge's switch allows it, a crash
 * report. The call operator reads the switch, derives the title from the text and passes both on,
 * with each outside step that may fail in a guard of its own.
 */
#include "script/LuaErrorHandler.h"

#include <exception>
#include <string_view>

#include "bridge/GlobalBridge.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "script/CrashReporter.h"

namespace {

constexpr std::string_view kFunctionMarker = "in function `";

// `line` ends in its line feed.
bool NamesAScriptFunction(std::string_view line) {
  // Lines with either word are passed over even when they also name a function.
  if (line.find("__index") != std::string_view::npos || line.find("GlobalFunction") != std::string_view::npos)
    return false;
  for (std::size_t at = line.find(kFunctionMarker); at != std::string_view::npos;
       at = line.find(kFunctionMarker, at + 1)) {
    // A marker followed by a grave accent, or by nothing, names no function; the search then goes
    // on in the same line.
    const std::size_t next = at + kFunctionMarker.size();
    if (next < line.size() && line[next] != '`') return true;
  }
  return false;
}

}  // namespace

std::string LuaErrorHandler::Title(const std::string& errorText) {
  const std::size_t firstEnd = errorText.find('\n');
  std::string first = errorText.substr(0, firstEnd);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (firstEnd == std::string::npos || first.rfind(NULL_REFERENCE_MARKER, 0) != 0) return first;
  for (std::size_t start = firstEnd + 1;;) {
    const std::size_t end = errorText.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its line feed is not looked at
    const std::string_view line(errorText.data() + start, end + 1 - start);
    if (NamesAScriptFunction(line)) return std::string(line.substr(0, line.size() - 1));
    start = end + 1;
  }
  return first;
}

void LuaErrorHandler::operator()(const std::string& errorText) const {
  player::CallGuarded("Lua error handler", [&] {
    bool report = false;
    player::EngineLog::Info("FireBaseAnalytics.SupportFirebase");
    // If reading the switch throws, `report` stays false: "False" is logged and nothing is
    // reported.
    const bool read = player::CallGuarded(
        "crash-report switch", [&] { report = GlobalBridge::FireBaseAnalytics_GetSupportFirebase(); });
    player::EngineLog::Info(report ? "True" : "False");
    if (!read || !report) return;
    const std::string title = Title(errorText);
    player::EngineLog::Error(errorText);
    player::EngineLog::Error(title);
    const std::shared_ptr<ICrashReporter> reporter = CrashReporter::Current();
    // Two guards, so that a reporter whose Log throws still gets the exception recorded.
    player::CallGuarded("crash reporter", [&] { reporter->Log(errorText); });
    player::CallGuarded("crash reporter", [&] { reporter->RecordException(title); });
  });
}
