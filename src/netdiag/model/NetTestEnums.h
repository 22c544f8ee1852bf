#pragma once
// The diagnosis's enums: the kinds of test, the states of a row, the contexts the panel is shown
// in and the colours of its texts.
#include <cstdint>

namespace OrvelHybrid {

enum class ENetTestType : std::int32_t {
  DNSCheckTest = 0,  // a title text and nothing else
  NetWorkSSOTest = 1,
  DownloadResTest = 2,
  GameConnectTest = 3,
};

// A row whose state is at most PREPARE is open; SUCCESS, INTERRUPT and FAILED are final.
enum class ENetTestState : std::int32_t {
  DEFAULT = 0,
  TESTING = 1,
  PREPARE = 2,
  SUCCESS = 3,
  INTERRUPT = 4,
  FAILED = 5,
};

inline bool IsOpenState(ENetTestState state) {
  return static_cast<std::int32_t>(state) <= static_cast<std::int32_t>(ENetTestState::PREPARE);
}

// Hybrid: shown by the launcher when its loading is done; Initial and Login: by the script layer.
enum class ENetTestPanelType : std::int32_t {
  Hybrid = 0,
  Initial = 1,
  Login = 2,
};

enum class ENetStrColor : std::int32_t {
  Title = 0,
  Cell = 1,
  Normal = 2,
  Red = 3,
  Green = 4,
};

}  // namespace OrvelHybrid
