/*
 * Brings up the network diagnosis panel by pressing its own buttons, runs it, and turns what
 * happened into a status and a text. With an interactive presenter, one loop maps keys to the
 * panel's buttons and redraws its text; otherwise Start is pressed once and a second loop waits
 * for completion or the time bound. Both loops look the panel up again on each pass and end with
 * status 4 when it is gone.
 */
#include "DiagnoseRun.h"

#include "Presenter.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"
#include "player/Engine.h"
#include "ui/Button.h"
#include "ui/UiInspector.h"

namespace {

using OrvelHybrid::HybridUI_NetTestPanel;

constexpr double kDefaultBound = 300;

// The panel body's lines as the inspector reads them; empty while it is closed.
std::vector<std::string> BodyLines(const player::Engine& engine) {
  HybridUI_NetTestPanel* panel = HybridUI_NetTestPanel::Instance();
  if (!panel) return {};
  // Matches by object, not by title or text, so other dialogs on screen are passed over.
  for (const auto& dialog : ui::UiInspector::VisibleDialogs(engine))
    if (dialog.object == panel->UIContent) return dialog.lines;
  return {};
}

// A test type without a model counts as failed, while a model with no rows passes.
bool EveryRowSucceeded(const HybridUI_NetTestPanel& panel) {
  for (auto type : panel.TestTypeList) {
    const auto* model = panel.ModelOf(type);
    if (!model) return false;
    for (const auto& row : model->stateItems)
      if (row.State != OrvelHybrid::ENetTestState::SUCCESS) return false;
  }
  // With no test types the loop checks nothing, and that must not count as success.
  return !panel.TestTypeList.empty();
}

void Press(ui::Button* button) {
  if (button) button->Click();
}

}  // namespace

DiagnoseOutcome RunDiagnosis(player::Engine& engine, Presenter& presenter, int fps,
                             std::optional<double> timeoutSeconds) {
  OrvelHybrid::HybridNetTestUtility::ShowNetTestBtn(
      static_cast<int>(OrvelHybrid::ENetTestPanelType::Initial));
  engine.RunFrame();
  HybridUI_NetTestPanel* panel = HybridUI_NetTestPanel::Instance();
  if (!panel) return {4, "the diagnosis panel could not be shown"};
  Press(panel->btnOpen);
  engine.RunFrame();

  DiagnoseOutcome outcome;
  if (presenter.Interactive()) {
    std::vector<std::string> shown;
    engine.RunRealtime(
        [&] {
          HybridUI_NetTestPanel* live = HybridUI_NetTestPanel::Instance();
          if (!live) {
            outcome = {4, "the diagnosis panel is gone"};
            return true;
          }
          switch (presenter.PollChar()) {
            case 's':
              Press(live->btnStart);
              break;
            case 'x':
              Press(live->btnStop);
              break;
            case 'c':
              Press(live->btnClose);
              break;
            case 'o':
              Press(live->btnOpen);
              break;
            case 'q':
              outcome = {0, "q pressed"};
              return true;
            default:
              break;
          }
          auto lines = BodyLines(engine);
          // `shown` starts empty, so nothing is drawn until the body has lines; after that only a
          // change, the panel closing included, draws again.
          if (lines != shown) {
            shown = lines;
            presenter.ShowLines("network diagnosis (s start, x stop, c close, o open, q quit)", shown);
          }
          return false;
        },
        fps);
    return outcome;
  }

  Press(panel->btnStart);
  const double started = engine.GetClock().RealtimeSeconds();
  // Only a missing timeout gives 300; a given 0 is kept and ends an unfinished run as soon as the
  // clock has moved.
  const double bound = timeoutSeconds.value_or(kDefaultBound);
  engine.RunRealtime(
      [&] {
        HybridUI_NetTestPanel* live = HybridUI_NetTestPanel::Instance();
        if (!live) {
          outcome = {4, "the diagnosis panel is gone"};
          return true;
        }
        // The tip shows the end a frame after the last test ended.
        if (live->RunCompleted() && !live->bDirty) {
          outcome = EveryRowSucceeded(*live) ? DiagnoseOutcome{0, "every row succeeded"}
                                             : DiagnoseOutcome{4, "some rows failed"};
          return true;
        }
        // Tested after completion, so a run found complete when the bound has just passed is still
        // judged by its rows.
        if (engine.GetClock().RealtimeSeconds() - started > bound) {
          outcome = {3, "the diagnosis did not end in time"};
          return true;
        }
        return false;
      },
      fps);
  // Also reached after a timeout, with the rows as they stand then; with the panel gone the list
  // is empty.
  presenter.ShowLines("network diagnosis", BodyLines(engine));
  return outcome;
}
