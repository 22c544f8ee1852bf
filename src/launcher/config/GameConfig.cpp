/*
 * Keeps a process-wide release flag, true at start, that Version consults on each call to choose
 * between a fixed text and one stamped with the engine clock's time.
 */
#include "launcher/config/GameConfig.h"

#include <cstdio>

#include "player/Engine.h"
#include "player/EngineLog.h"

namespace Assets::Plugins {

bool GameConfig::releseBranch = true;
int GameConfig::BundleVersionCode = 3455;

bool GameConfig::ReleseBranch() {
  return releseBranch;
}

void GameConfig::SetReleseBranch(bool value) {
  releseBranch = value;
  player::EngineLog::Info(std::string("ReleseBranch Set  : ") + (value ? "True" : "False"));
}

std::string GameConfig::Version() {
  if (releseBranch) return "4.0.87";
  std::tm local = player::Engine::Current().GetClock().LocalTime();
  char text[32];
  // tm_mon counts from 0, hence the + 1: 5 March, 14:07 gives "4.0.87.03051407".
  std::snprintf(text, sizeof text, "4.0.87.%02d%02d%02d%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min);
  return text;
}

}  // namespace Assets::Plugins
