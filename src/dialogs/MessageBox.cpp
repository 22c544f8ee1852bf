/*
 * Runs a box's countdown and its closing through one shared field, timeLeft. It has to be set
 * before Start, which launches the routine only for a value above 0; Close zeroes it, so a routine
 * still waiting finds nothing left to count.
 */
#include "dialogs/MessageBox.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "bridge/GlobalBridge.h"
#include "data/util/Format.h"
#include "data/util/Logger.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/UICommon.h"
#include "player/SceneObject.h"
#include "ui/Label.h"

namespace OrvelHot {

std::string MessageBox::FormatDuration(std::int64_t seconds) {
  // 90061 seconds give 1 day and a rest of 3661, so the text is "1.01:01:01".
  const std::int64_t days = seconds / 86400;
  const auto rest = static_cast<int>(seconds % 86400);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", rest / 3600, rest / 60 % 60, rest % 60);
  return days > 0 ? std::to_string(days) + "." + clock : std::string(clock);
}

void MessageBox::Start() {
  try {
    if (timeLeft > 0 && timerLabel) {
      timerLabel->Object().SetActive(true);
      StartRoutine(Countdown());
    }
    // Checked after the countdown was launched, so a missing header is logged while the timer runs
    // on.
    if (!title) throw std::runtime_error("the box has no header label (title)");
    title->SetText(GlobalBridge::LocalizationManager_GetString("gentle_tips"));
  } catch (const std::exception& e) {
    Logger::Log(Format("[MessageBox Exception {0}", e.what()));
  }
}

player::Routine MessageBox::Countdown() {
  while (timeLeft > 0) {
    timerLabel->SetText(FormatDuration(timeLeft));
    --timeLeft;
    co_await player::WaitForGameSeconds{1};
  }
  timerLabel->Object().SetActive(false);
}

void MessageBox::Close() {
  timeLeft = 0;
  UICommon::RemoveMessageBox(this);
  DialogTemplates::Discard(Object());
}

void MessageBox::OnMaskClick() {
  if (outSideClosed) Close();
}

}  // namespace OrvelHot
