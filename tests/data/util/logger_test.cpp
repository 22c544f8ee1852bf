/*
 * Checks a logger that one static flag, Logger::DEBUG, turns on and off. A single table lists the
 * logging calls with the lines they should write; one test runs it with the flag off and expects
 * silence, another with it on and compares call by call. LogCapture collects the lines for the
 * comparison.
 */
#include "data/util/Logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "player/EngineLog.h"

namespace {

using player::LogLevel;
using Lines = std::vector<std::pair<LogLevel, std::string>>;

// Constant-initialised, so this is the flag's value before any code runs.
const bool kDebugAtStart = Logger::DEBUG;

class LoggerTest : public ::testing::Test {
 protected:
  // The flag is static and shared by the tests, so it is reset on both sides. Assigning it
  // directly avoids the switch line that SetDebug writes on a change.
  void SetUp() override { Logger::DEBUG = false; }
  void TearDown() override { Logger::DEBUG = false; }
};

struct Call {
  const char* name;
  std::function<void()> call;
  Lines expected;
};

std::vector<Call> EveryLoggingCall() {
  int object = 0;
  const void* context = &object;
  // The colour calls write at Info level and wrap the text in a tag, even when it is empty. A
  // context leaves the line unchanged, and LogException writes just the exception's message.
  return {
      {"Log", [] { Logger::Log("plain"); }, {{LogLevel::Info, "plain"}}},
      {"Log+context", [=] { Logger::Log("with context", context); }, {{LogLevel::Info, "with context"}}},
      {"LogRed", [] { Logger::LogRed("r"); }, {{LogLevel::Info, "<color=red>r</color>"}}},
      {"LogYellow", [] { Logger::LogYellow("y"); }, {{LogLevel::Info, "<color=yellow>y</color>"}}},
      {"LogBlue", [] { Logger::LogBlue("b"); }, {{LogLevel::Info, "<color=blue>b</color>"}}},
      {"LogGreen", [] { Logger::LogGreen("g"); }, {{LogLevel::Info, "<color=green>g</color>"}}},
      {"LogCyan", [] { Logger::LogCyan(""); }, {{LogLevel::Info, "<color=cyan></color>"}}},
      {"LogWarning", [] { Logger::LogWarning("w"); }, {{LogLevel::Warning, "w"}}},
      {"LogWarning+context", [=] { Logger::LogWarning("w2", context); }, {{LogLevel::Warning, "w2"}}},
      {"LogError", [] { Logger::LogError("e"); }, {{LogLevel::Error, "e"}}},
      {"LogError+context", [=] { Logger::LogError("e2", context); }, {{LogLevel::Error, "e2"}}},
      {"LogException",
       [] { Logger::LogException(std::runtime_error("boom")); },
       {{LogLevel::Exception, "boom"}}},
      {"LogFormat",
       [] { Logger::LogFormat("{1} of {0}: {2}", 10, "part", 0.5); },
       {{LogLevel::Info, "part of 10: 0.5"}}},
  };
}

TEST_F(LoggerTest, OffAtStartAndEveryLoggingMethodIsSilentWhileOff) {
  EXPECT_FALSE(kDebugAtStart);
  EXPECT_FALSE(Logger::Available());
  // The capture covers the SetDebug call too, so the empty result below also proves that switching
  // off twice writes nothing.
  player::LogCapture log;
  Logger::SetDebug(false);  // already off: nothing, not even the switch line
  for (const Call& c : EveryLoggingCall()) c.call();
  EXPECT_EQ(log.Lines(), Lines{});
}

TEST_F(LoggerTest, LoggingMethodsWriteWhileOn) {
  Logger::SetDebug(true);
  for (const Call& c : EveryLoggingCall()) {
    // A new capture for each call keeps its lines apart from those of earlier calls and from the
    // switch line.
    player::LogCapture log;
    c.call();
    EXPECT_EQ(log.Lines(), c.expected) << c.name;
  }
}

TEST_F(LoggerTest, SetDebugWritesTheSwitchLineOnlyOnChange) {
  player::LogCapture log;
  Logger::SetDebug(true);
  EXPECT_TRUE(Logger::Available());
  Logger::SetDebug(true);
  Logger::SetDebug(false);
  EXPECT_FALSE(Logger::Available());
  Logger::SetDebug(false);
  // Four calls give two lines, since the second and fourth change nothing. The False line still
  // appears although logging is off afterwards, so switching off must not silence its own message.
  EXPECT_EQ(log.Lines(), (Lines{{LogLevel::Info, "<color=yellow> Game Open LOG True </color>"},
                                {LogLevel::Info, "<color=yellow> Game Open LOG False </color>"}}));
}

TEST_F(LoggerTest, LogFormatDoesNotEvenFormatWhileOff) {
  // A broken format would throw if it were composed.
  EXPECT_NO_THROW(Logger::LogFormat("{5}", 1));
  Logger::SetDebug(true);
  // The same call now throws, because {5} has no argument. This shows that the silence above came
  // from the flag and not from a tolerant formatter.
  EXPECT_THROW(Logger::LogFormat("{5}", 1), std::invalid_argument);
}

}  // namespace
