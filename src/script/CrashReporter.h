#pragma once
// The crash reporter that Lua errors go to: a log text, and an exception recorded under a title
// (reports are grouped by their titles). On the phone a crash-reporting SDK sits behind it; on
// the desktop DesktopCrashReporter writes "crash report: " + title to the engine log and keeps
// what it got, for tests. CrashReporter::Current() is the one the Lua manager uses (a desktop
// one until another is set). Main thread only.
#include <memory>
#include <string>
#include <vector>

class ICrashReporter {
 public:
  virtual ~ICrashReporter() = default;
  virtual void Log(const std::string& text) = 0;
  virtual void RecordException(const std::string& title) = 0;
};

class DesktopCrashReporter : public ICrashReporter {
 public:
  void Log(const std::string& text) override;
  void RecordException(const std::string& title) override;

  const std::vector<std::string>& Logs() const { return _logs; }
  const std::vector<std::string>& Exceptions() const { return _exceptions; }

 private:
  std::vector<std::string> _logs;
  std::vector<std::string> _exceptions;
};

class CrashReporter {
 public:
  static std::shared_ptr<ICrashReporter> Current();
  // None puts a fresh desktop reporter back.
  static void SetCurrent(std::shared_ptr<ICrashReporter> reporter);

 private:
  static std::shared_ptr<ICrashReporter>& Slot();
};
