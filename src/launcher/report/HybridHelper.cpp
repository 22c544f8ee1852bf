#include "launcher/report/HybridHelper.h"

#include "launcher/report/HybridErrorPoster.h"
#include "player/Engine.h"

void HybridHelper::PostError(int type, const std::string& userID, const std::string& error,
                             const std::string& errorExtend) {
  // Without a running engine there is nothing to bind to; the call does nothing.
  if (!player::Engine::HasCurrent()) return;
  OrvelHybrid::HybridErrorPoster::PostError(type, userID, error, errorExtend);
}

void HybridHelper::Finished() {
  if (!player::Engine::HasCurrent()) return;
  OrvelHybrid::HybridErrorPoster::Finished();
}
