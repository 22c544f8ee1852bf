/*
 * Binds the type names that object descriptions use to the widget classes and to the members a
 * description can reach. Each Define chain adds entries of a few sorts: Field points at a data
 * member, Setter at a function that takes the value, Event at a function that takes a handler, and
 * Method at a function to call by name. Both tweens go through one template because their entries
 * are the same apart from the class.
 */
#include "ui/UiComponentTypes.h"

#include "player/scene/ComponentTypes.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/OutsideClickMask.h"
#include "ui/Panel.h"
#include "ui/ProgressBar.h"
#include "ui/ScrollView.h"
#include "ui/Sprite.h"
#include "ui/Table.h"
#include "ui/TweenPosition.h"
#include "ui/TweenScale.h"

namespace ui {

namespace {

using player::ComponentTypes;

// T must offer `from` and `to`. The other members come from Tweener, so &T::delay is a pointer to
// a member of Tweener, not of T, and Field, Event and Method must take such base-class pointers.
template <class T>
void DefineTween(const char* type) {
  ComponentTypes::Define<T>(type)
      .Field("delay", &T::delay)
      .Field("duration", &T::duration)
      .Field("from", &T::from)
      .Field("to", &T::to)
      .Event("finished", &T::AddOnFinished)
      .Method("PlayForward", &T::PlayForward)
      .Method("PlayReverse", &T::PlayReverse)
      .Method("ResetToBeginning", &T::ResetToBeginning);
}

}  // namespace

void RegisterUiComponentTypes() {
  ComponentTypes::Define<Label>("Label").Setter("text", &Label::SetText);
  ComponentTypes::Define<Sprite>("Sprite")
      .Setter("atlas", &Sprite::SetAtlasName)
      .Setter("width", &Sprite::SetWidth)
      .Setter("height", &Sprite::SetHeight);
  ComponentTypes::Define<Button>("Button").Event("click", &Button::AddOnClick);
  ComponentTypes::Define<Collider>("Collider");
  ComponentTypes::Define<Grid>("Grid")
      .Field("cellWidth", &Grid::cellWidth)
      .Field("cellHeight", &Grid::cellHeight)
      .Field("maxPerLine", &Grid::maxPerLine);
  ComponentTypes::Define<Panel>("Panel")
      .Setter("depth", &Panel::SetDepth)
      .Setter("kind", &Panel::SetKindName);
  ComponentTypes::Define<ProgressBar>("ProgressBar").Setter("value", &ProgressBar::SetValue);
  DefineTween<TweenScale>("TweenScale");
  DefineTween<TweenPosition>("TweenPosition");
  ComponentTypes::Define<ScrollView>("ScrollView")
      .Field("viewHeight", &ScrollView::viewHeight)
      .Method("ResetPosition", &ScrollView::ResetPosition);
  ComponentTypes::Define<Table>("Table")
      .Field("rowHeight", &Table::rowHeight)
      .Field("spacing", &Table::spacing)
      .Field("scrollView", &Table::scrollView);
  ComponentTypes::Define<OutsideClickMask>("OutsideClickMask").Event("click", &OutsideClickMask::AddOnClick);
}

}  // namespace ui
