/*
 * Both ways out meet in Close, which resumes time before it discards the object.
 */
#include "dialogs/GameReportMessageBox.h"

#include "dialogs/DialogTemplates.h"

namespace OrvelHot {

void GameReportMessageBox::Close() {
  SetTimeScale(1);
  DialogTemplates::Discard(Object());
}

void GameReportMessageBox::OnMaskClick() {
  if (outSideClosed) Close();
}

}  // namespace OrvelHot
