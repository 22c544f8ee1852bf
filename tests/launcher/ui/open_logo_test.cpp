// The launcher logo is sized when the scene wakes; only the US logo is shown.
#include <gtest/gtest.h>

#include <memory>

#include "launcher/ui/OpenLogo.h"
#include "player/Engine.h"
#include "ui/Sprite.h"

using namespace OrvelHybrid;

namespace {

// Records the sprite's width each time its object becomes active (the toolkit lays it out then).
class LayoutProbe : public player::SceneComponent {
 public:
  explicit LayoutProbe(ui::Sprite* sprite) : _sprite(sprite) {}
  int layouts = 0;
  int widthAtLastLayout = 0;

 protected:
  void OnEnable() override {
    ++layouts;
    widthAtLastLayout = _sprite->Width();
  }

 private:
  ui::Sprite* _sprite;
};

struct OpenLogoTest : ::testing::Test {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  std::shared_ptr<player::SceneObject> scene = engine.CreateObject("Launcher");
  ui::Sprite* us = Logo("us");
  ui::Sprite* cn = Logo("cn");
  ui::Sprite* ad = Logo("ad");

  ui::Sprite* Logo(const char* name) {
    auto* sprite = engine.CreateObject(name, scene.get())->AddComponent<ui::Sprite>();
    sprite->SetWidth(120);
    return sprite;
  }
  // Sets the logos up as the scene does, then wakes the component.
  void Wake(ui::Sprite* usLogo) {
    auto holder = engine.CreateObject("OpenLogo", scene.get());
    holder->SetActive(false);
    auto* logo = holder->AddComponent<OpenLogo>();
    logo->usLogo = usLogo;
    logo->cnLogo = cn;
    logo->googleAdLogo = ad;
    holder->SetActive(true);
  }
};

TEST_F(OpenLogoTest, WakingSizesOnlyTheUsLogoAndLaysItOutAnew) {
  auto* probe = us->Object().AddComponent<LayoutProbe>(us);
  ASSERT_EQ(probe->layouts, 1);
  Wake(us);
  EXPECT_EQ(us->Width(), 900);
  EXPECT_TRUE(us->Object().ActiveSelf());
  EXPECT_EQ(probe->layouts, 2);
  EXPECT_EQ(probe->widthAtLastLayout, 900);
  EXPECT_EQ(cn->Width(), 120);
  EXPECT_EQ(ad->Width(), 120);
}

TEST_F(OpenLogoTest, WithoutUsLogoNothingChanges) {
  Wake(nullptr);
  EXPECT_EQ(us->Width(), 120);
  EXPECT_EQ(cn->Width(), 120);
  EXPECT_EQ(ad->Width(), 120);
}

}  // namespace
