#include "support/TestEngine.h"

namespace testsupport {

TestEngine::TestEngine() : _clock(std::make_shared<player::ManualClock>()), _engine(_clock) {}

bool TestEngine::RunUntil(const std::function<bool()>& done, double maxSimSeconds, double step) {
  return _engine.RunUntil(done, maxSimSeconds, step);
}

}  // namespace testsupport
