/*
 * Writes diagnostic text to the engine log, gated by one static flag. The colour methods share a
 * helper that wraps the text in rich-text colour markup, and the forms with a context pointer drop
 * it and forward to the plain ones. Messages arrive as views, so the writing methods test the flag
 * before they build an owned string, and a disabled log costs no copy.
 */
#include "data/util/Logger.h"

#include "player/EngineLog.h"

namespace {

void Colored(std::string_view color, std::string_view message) {
  if (!Logger::DEBUG) return;
  std::string line = "<color=";
  line.append(color).append(">").append(message).append("</color>");
  player::EngineLog::Info(line);
}

}  // namespace

void Logger::SetDebug(bool debug) {
  // A repeated value returns here, so the announcement below marks real changes only.
  if (debug == DEBUG) return;
  DEBUG = debug;
  // Goes straight to the engine log, because Log would drop this line when the flag has just
  // become false.
  player::EngineLog::Info(OrvelHot::Format("<color=yellow> Game Open LOG {0} </color>", debug));
}

void Logger::Log(std::string_view message) {
  if (DEBUG) player::EngineLog::Info(std::string(message));
}

void Logger::Log(std::string_view message, const void* /*context*/) {
  Log(message);
}

void Logger::LogRed(std::string_view message) {
  Colored("red", message);
}
void Logger::LogYellow(std::string_view message) {
  Colored("yellow", message);
}
void Logger::LogBlue(std::string_view message) {
  Colored("blue", message);
}
void Logger::LogGreen(std::string_view message) {
  Colored("green", message);
}
void Logger::LogCyan(std::string_view message) {
  Colored("cyan", message);
}

void Logger::LogWarning(std::string_view message) {
  if (DEBUG) player::EngineLog::Warning(std::string(message));
}

void Logger::LogWarning(std::string_view message, const void* /*context*/) {
  LogWarning(message);
}

void Logger::LogError(std::string_view message) {
  if (DEBUG) player::EngineLog::Error(std::string(message));
}

void Logger::LogError(std::string_view message, const void* /*context*/) {
  LogError(message);
}

void Logger::LogException(const std::exception& e) {
  if (DEBUG) player::EngineLog::Exception(e.what());
}
