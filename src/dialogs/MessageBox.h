#pragma once
// A common message box: the component on the "MessageBox" template that UICommon::ShowMessageBox
// fills. When it starts it shows the header text "gentle_tips" and, when a countdown was set
// before (StartTimer, or ShowMessageBox's timeDuration), counts down on game time, one step per
// second: "00:00:03", "00:00:02", "00:00:01", then the timer label hides; the box stays open.
// A pause (time scale 0) stops the countdown. Errors while it starts are logged ("[MessageBox
// Exception ...") and the box stays open. Main thread only.
#include <cstdint>
#include <string>

#include "player/Routine.h"
#include "player/SceneComponent.h"

namespace player {
class Camera;
}
namespace ui {
class Label;
}

namespace OrvelHot {

class MessageBoxButton;

class MessageBox : public player::SceneComponent {
 public:
  // Template references and settings.
  ui::Label* title = nullptr;       // the header
  ui::Label* titleLabel = nullptr;  // the body
  ui::Label* timerLabel = nullptr;  // the countdown; may be absent
  MessageBoxButton* button1 = nullptr;
  MessageBoxButton* button2 = nullptr;
  MessageBoxButton* button3 = nullptr;
  player::Camera* uiCamera = nullptr;
  bool outSideClosed = false;
  int timeLeft = 0;  // seconds left; 0: no countdown

  // Sets the countdown; it runs only when set before the box starts.
  void StartTimer(int seconds) { timeLeft = seconds; }
  // Ends the countdown, takes the box (and the boxes above it) off the stack and destroys it.
  // Closing twice does nothing more.
  void Close();
  // Bound to a click outside the box: closes it when outSideClosed is set.
  void OnMaskClick();

  // A countdown value as the timer shows it: hours, minutes and seconds, two digits each, after
  // the number of days and a point when there are any ("00:01:15", "1.00:00:00").
  static std::string FormatDuration(std::int64_t seconds);

 protected:
  void Start() override;

 private:
  player::Routine Countdown();
};

}  // namespace OrvelHot
