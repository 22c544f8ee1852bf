#pragma once
// The touch area of a widget. A button receives clicks only while its object's collider is
// enabled; switching the collider off keeps touches away without hiding the widget.
// Main thread only.
#include "player/SceneComponent.h"

namespace ui {

class Collider : public player::SceneComponent {};

}  // namespace ui
