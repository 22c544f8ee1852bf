/*
 * Holds the process's one crash reporter in a static slot, which Current fills with a desktop
 * reporter whenever it finds it empty: at first use or after SetCurrent was given null.
 */
#include "script/CrashReporter.h"

#include "player/EngineLog.h"

void DesktopCrashReporter::Log(const std::string& text) {
  _logs.push_back(text);
}

void DesktopCrashReporter::RecordException(const std::string& title) {
  _exceptions.push_back(title);
  player::EngineLog::Info("crash report: " + title);
}

std::shared_ptr<ICrashReporter>& CrashReporter::Slot() {
  static std::shared_ptr<ICrashReporter> reporter;
  return reporter;
}

std::shared_ptr<ICrashReporter> CrashReporter::Current() {
  if (!Slot()) Slot() = std::make_shared<DesktopCrashReporter>();
  return Slot();
}

void CrashReporter::SetCurrent(std::shared_ptr<ICrashReporter> reporter) {
  Slot() = std::move(reporter);
}
