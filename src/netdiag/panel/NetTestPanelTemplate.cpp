/*
 * Builds the object trees of the network diagnosis screen and hands each builder to the engine
 * under a template name. A builder switches its root off, adds child objects and components, fills
 * in the component's fields and switches the root on as its last step. The panel keeps the cell
 * templates' names as strings, so the cells must be registered under the same constants it is
 * given. Click handlers hold a bare pointer to the panel component on the root of their own tree.
 */
#include "netdiag/panel/NetTestPanelTemplate.h"

#include <functional>

#include "netdiag/panel/HybridUI_NetCells.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/ScrollView.h"
#include "ui/Sprite.h"
#include "ui/Table.h"

namespace OrvelHybrid {

namespace {

constexpr const char* kTitleTemplate = "HybridUI_NetTitleItem";
constexpr const char* kInfoTemplate = "HybridUI_NetInfoItem";
constexpr const char* kSpaceTemplate = "HybridUI_NetSpaceItem";
constexpr int kEntryDepth = 30;
constexpr float kRowHeight = 36;

// A button with a sprite, a collider and a caption label; `onClick` runs on each click.
ui::Label* MakeButton(player::SceneObject& parent, const char* name, const std::string& caption,
                      player::Vector3 at, std::function<void()> onClick, ui::Button** button) {
  player::Engine& engine = parent.GetEngine();
  auto object = engine.CreateObject(name, &parent);
  object->SetLocalPosition(at);
  auto* sprite = object->AddComponent<ui::Sprite>();
  sprite->SetWidth(160);
  sprite->SetHeight(56);
  object->AddComponent<ui::Collider>();
  auto label = engine.CreateObject("Label", object.get());
  auto* text = label->AddComponent<ui::Label>();
  text->SetText(caption);
  auto* clickable = object->AddComponent<ui::Button>();
  clickable->AddOnClick(std::move(onClick));
  if (button) *button = clickable;
  return text;
}

void BuildPanel(player::SceneObject& root) {
  // Components wake once their fields are set, as when a template is copied.
  root.SetActive(false);
  player::Engine& engine = root.GetEngine();
  root.AddComponent<ui::Panel>()->SetDepth(kEntryDepth);
  auto* panel = root.AddComponent<HybridUI_NetTestPanel>();
  // Names, not objects: they have to match the names passed to RegisterTemplate below.
  panel->itemTitle = kTitleTemplate;
  panel->itemInfo = kInfoTemplate;
  panel->spaceInfo = kSpaceTemplate;

  // The entry button hangs from the root and not from UIContent, so switching the content off
  // leaves it in place. Its caption starts empty, and its label is the only one kept, in btnTxt,
  // so that the text can be set later.
  panel->btnTxt = MakeButton(
      root, "BtnOpen", "", {-300, 500, 0}, [panel] { panel->OnClickBtnOpen(); }, &panel->btnOpen);

  // A sibling of UIContent, not its child, so the two have to be shown and hidden separately.
  auto background = engine.CreateObject("UIBackGround", &root);
  auto* backdrop = background->AddComponent<ui::Sprite>();
  backdrop->SetWidth(1280);
  backdrop->SetHeight(720);
  backdrop->SetColor({0, 0, 0, 0.6f});
  panel->UIBackGround = background.get();

  auto content = engine.CreateObject("UIContent", &root);
  // One above the root's panel, 30 + 1 = 31, which puts the body over the entry button and the
  // backdrop.
  content->AddComponent<ui::Panel>()->SetDepth(kEntryDepth + 1);
  panel->UIContent = content.get();
  auto tip = engine.CreateObject("Tip", content.get());
  tip->SetLocalPosition({0, 300, 0});
  panel->lblTip = tip->AddComponent<ui::Label>();
  auto scroll = engine.CreateObject("ScrollView", content.get());
  scroll->SetLocalPosition({0, 250, 0});
  panel->scrollView = scroll->AddComponent<ui::ScrollView>();
  // With rows of 36, a height of 460 has room for twelve full rows (432) and part of a thirteenth.
  panel->scrollView->viewHeight = 460;
  auto table = engine.CreateObject("Table", scroll.get());
  panel->uiTable = table->AddComponent<ui::Table>();
  panel->uiTable->rowHeight = kRowHeight;
  panel->uiTable->scrollView = panel->scrollView;
  // The three buttons are 160 wide with centres 200 apart, which leaves a gap of 40 between
  // neighbours.
  MakeButton(
      *content, "BtnStart", "Start", {-200, -280, 0}, [panel] { panel->OnClickBtnStart(); },
      &panel->btnStart);
  MakeButton(
      *content, "BtnStop", "Stop", {0, -280, 0}, [panel] { panel->OnClickBtnStop(); }, &panel->btnStop);
  MakeButton(
      *content, "BtnClose", "Close", {200, -280, 0}, [panel] { panel->OnClickBtnClose(); }, &panel->btnClose);
  root.SetActive(true);
}

void BuildTitle(player::SceneObject& root) {
  // Off until labelTitle is set, so the cell does not wake with a null label.
  root.SetActive(false);
  auto label = root.GetEngine().CreateObject("Title", &root);
  auto* cell = root.AddComponent<HybridUI_NetTitleItem>();
  cell->labelTitle = label->AddComponent<ui::Label>();
  root.SetActive(true);
}

void BuildInfo(player::SceneObject& root) {
  root.SetActive(false);
  player::Engine& engine = root.GetEngine();
  auto name = engine.CreateObject("Name", &root);
  auto state = engine.CreateObject("State", &root);
  // Moves the state 320 to the right of the name, so both share one row.
  state->SetLocalPosition({320, 0, 0});
  auto* cell = root.AddComponent<HybridUI_NetInfoItem>();
  cell->lblName = name->AddComponent<ui::Label>();
  cell->lblState = state->AddComponent<ui::Label>();
  root.SetActive(true);
}

}  // namespace

void RegisterNetTestPanelTemplates(player::Engine& engine) {
  engine.RegisterTemplate(HybridUI_NetTestPanel::TEMPLATE_NAME, BuildPanel);
  engine.RegisterTemplate(kTitleTemplate, BuildTitle);
  engine.RegisterTemplate(kInfoTemplate, BuildInfo);
  // The spacer is built as an ordinary info row, so it carries a HybridUI_NetInfoItem and fits the
  // same cell references as the rows.
  engine.RegisterTemplate(kSpaceTemplate, BuildInfo);
}

}  // namespace OrvelHybrid
