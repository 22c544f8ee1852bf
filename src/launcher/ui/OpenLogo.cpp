/*
 * Sets usLogo to a width of 900 on waking; a null logo is passed over.
 */
#include "launcher/ui/OpenLogo.h"

#include "player/SceneObject.h"
#include "ui/Sprite.h"

namespace OrvelHybrid {

void OpenLogo::Awake() {
  ShowLogo(usLogo, 900);
}

void OpenLogo::ShowLogo(ui::Sprite* logo, int width) {
  if (!logo) return;
  logo->Object().SetActive(false);
  logo->SetWidth(width);
  logo->Object().SetActive(true);
}

}  // namespace OrvelHybrid
