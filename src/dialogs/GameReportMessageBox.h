#pragma once
// The age-limit notice: the component on the built-in "GameReportMessageBox" template. It pauses
// the game while it shows; Close resumes and destroys it; a click outside closes it when
// outSideClosed is set. Its texts and buttons are the template's. Main thread only.
#include "dialogs/PausingDialog.h"

namespace OrvelHot {

class GameReportMessageBox : public PausingDialog {
 public:
  static constexpr const char* TEMPLATE = "GameReportMessageBox";

  bool outSideClosed = false;

  void Close();
  void OnMaskClick();
};

}  // namespace OrvelHot
