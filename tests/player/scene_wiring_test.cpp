// Templates that carry their wiring: component fields of every kind, references inside the
// template, event bindings to methods by name, what reading and building refuse, the text form,
// and copies of template assets named without the extension.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "player/bundle/BundleAsset.h"
#include "player/bundle/BundleContents.h"
#include "player/bundle/BundleFormat.h"
#include "player/scene/ComponentTypes.h"
#include "player/scene/SceneDescription.h"
#include "support/TestEngine.h"

using namespace player;

namespace {

// A small widget with a click event.
class Knob : public SceneComponent {
 public:
  // Returns the number of handlers after adding, so the first gets 1. Handlers are never taken out
  // again, so one that outlives its target has to cope with that itself.
  int AddOnTurn(std::function<void()> handler) {
    _handlers.push_back(std::move(handler));
    return static_cast<int>(_handlers.size());
  }
  void Turn() {
    // Runs over a copy, because a handler that adds another would change the vector during the
    // loop. The added one is first called on the next turn.
    auto handlers = _handlers;
    for (auto& handler : handlers) handler();
  }
  int turnedTo = 0;
  // Defined below as the setter "turnTo", so a template value can go through a method as well as
  // straight into a member.
  void SetTurn(int value) { turnedTo = value; }

 private:
  std::vector<std::function<void()>> _handlers;
};

// A component with one field of each kind, and a method.
class Panelish : public SceneComponent {
 public:
  bool flag = false;
  int count = 0;
  float ratio = 0;
  std::string text;
  Vector3 place{};
  // This and `knob` are written the same way in a template, as {"ref": path}. Here the path gives
  // the object itself, for `knob` the Knob component on that object.
  SceneObject* target = nullptr;
  Knob* knob = nullptr;
  int reactions = 0;
  bool awokeWired = false;
  void React() { ++reactions; }

 protected:
  // Samples the reference at the moment of waking. Once the build has returned, a field set before
  // Awake and one set after it would look the same.
  void Awake() override { awokeWired = knob != nullptr; }
};

// A test writes a template with Template and passes it to Build, which parses it and fills a new
// copy in the engine. Errors can come from either stage, and the two refusal tests below keep them
// apart.
struct SceneWiringTest : ::testing::Test {
  testsupport::TestEngine test;
  Engine& engine = test.Engine();

  // Names defined here are the only link between template text and C++ members. A key such as
  // "turn" or "React" means nothing to a template until it is defined for its component type.
  void SetUp() override {
    ComponentTypes::Define<Knob>("Knob").Event("turn", &Knob::AddOnTurn).Setter("turnTo", &Knob::SetTurn);
    ComponentTypes::Define<Panelish>("Panelish")
        .Field("flag", &Panelish::flag)
        .Field("count", &Panelish::count)
        .Field("ratio", &Panelish::ratio)
        .Field("text", &Panelish::text)
        .Field("place", &Panelish::place)
        .Field("target", &Panelish::target)
        .Field("knob", &Panelish::knob)
        .Method("React", &Panelish::React);
  }

  // Always gives the tree Box > Body > Knob, with a Panelish on Box and a Knob on the innermost
  // object. panelFields lands inside the braces of "fields", so an empty text is valid. knobExtra
  // follows the value of "type" directly, so it must start with a comma.
  static std::string Template(const std::string& panelFields, const std::string& knobExtra = "") {
    return R"({"name": "Box", "components": [{"type": "Panelish", "fields": {)" + panelFields +
           R"(}}], "children": [{"name": "Body", "children": [{"name": "Knob", "components": [{"type": "Knob")" +
           knobExtra + R"(}]}]}]})";
  }
  // Parsing comes first, so malformed text throws before any copy exists. The lambda shares
  // ownership of the description, which therefore lives as long as the builder does.
  std::shared_ptr<SceneObject> Build(const std::string& text) {
    auto description = std::make_shared<const ObjectDescription>(ObjectDescription::FromJson(text));
    return engine.Instantiate("Box", [description](SceneObject& made) { description->BuildInto(made); });
  }
  // Counts root objects only, by the name that Instantiate gives a copy of "Box"; each comparison
  // adds 0 or 1.
  int CopiesLeft() const {
    int n = 0;
    for (const auto& root : engine.RootObjects()) n += root->Name() == "Box(Clone)";
    return n;
  }
};

TEST_F(SceneWiringTest, FieldsOfEveryKindAndBindingsAreSetBeforeTheCopyWakes) {
  const auto box = Build(Template(
      R"("flag": true, "count": 3, "ratio": 0.5, "text": "hello", "place": [1, 2],
         "target": {"ref": "Body"}, "knob": {"ref": "Body/Knob"})",
      R"(, "fields": {"turnTo": 7, "enabled": false},
           "on": {"turn": [{"target": "", "component": "Panelish", "method": "React"}]})"));
  auto* panel = box->GetComponent<Panelish>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->flag);
  EXPECT_EQ(panel->count, 3);
  EXPECT_FLOAT_EQ(panel->ratio, 0.5f);
  EXPECT_EQ(panel->text, "hello");
  // Two numbers are enough for a vector and leave z at 0, so [1, 2] reads as {1, 2, 0}. A single
  // number is refused, as a later test shows.
  EXPECT_EQ(panel->place, (Vector3{1, 2, 0}));
  // Paths start below the template's root and go down one child per slash: "Body" is a child of
  // the box and "Body/Knob" a child of that. An empty target means the root itself.
  EXPECT_EQ(panel->target, box->FindChild("Body"));
  Knob* knob = box->FindChild("Body")->FindChild("Knob")->GetComponent<Knob>();
  EXPECT_EQ(panel->knob, knob);
  EXPECT_TRUE(panel->awokeWired) << "the copy woke only once it was wired";
  EXPECT_EQ(knob->turnedTo, 7);
  // SetUp defines no "enabled" for Knob, yet a template may set it.
  EXPECT_FALSE(knob->Enabled());

  // The knob is disabled by now, but Turn does not look at that. Two turns through one binding
  // make two reactions.
  knob->Turn();
  knob->Turn();
  EXPECT_EQ(panel->reactions, 2);
}

// The knob comes before its listener in the text, so a binding may name an object that is only
// described later.
TEST_F(SceneWiringTest, ABindingWhoseTargetWasDestroyedDoesNothing) {
  // The listener goes first; the knob that was bound to it stays and turns (reaching the freed
  // listener would be a use after free).
  const auto box = Build(R"({"name": "Box", "children": [
      {"name": "Knob", "components": [{"type": "Knob", "on": {"turn": [{"target": "Listener", "component": "Panelish", "method": "React"}]}}]},
      {"name": "Listener", "components": [{"type": "Panelish"}]}]})");
  Knob* knob = box->FindChild("Knob")->GetComponent<Knob>();
  engine.Destroy(box->FindChild("Listener"));
  // The destroyed object goes with the frame. Without this step the listener would still be there
  // and the turn below would prove nothing.
  test.RunFrame();
  knob->Turn();  // must not reach the destroyed listener
  EXPECT_EQ(box->Children().size(), 1u);
}

// All of this is refused from the text alone, with nothing built: paths are checked against the
// template's own tree, and the rest is a matter of form.
TEST_F(SceneWiringTest, ReadingRefusesMalformedWiring) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"reference to nothing", Template(R"("target": {"ref": "Body/Nothing"})")},
      {"binding to nothing",
       Template("", R"(, "on": {"turn": [{"target": "Gone", "component": "Panelish", "method": "React"}]})")},
      {"binding without a method",
       Template("", R"(, "on": {"turn": [{"target": "", "component": "Panelish"}]})")},
      {"bindings not a list", Template("", R"(, "on": {"turn": {}})")},
      {"a null value", Template(R"("text": null)")},
      {"a list of texts", Template(R"("place": ["a", "b"])")},
      {"an object that is no reference", Template(R"("target": {"path": "Body"})")},
      {"a component without a type", R"({"name": "Box", "components": [{"fields": {}}]})"},
      {"fields not an object", R"({"name": "Box", "components": [{"type": "Knob", "fields": [1]}]})"},
  };
  for (const auto& [name, text] : cases)
    EXPECT_THROW(ObjectDescription::FromJson(text), SceneDescriptionError) << name;
}

// Whether these values fit depends on the definitions made in SetUp: 1.5 would do for `ratio` but
// not for `count`, and "Body" is a real object that merely has no Knob.
TEST_F(SceneWiringTest, BuildingRefusesWhatTheTypesDoNotTakeAndLeavesNoCopy) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown field", Template(R"("colour": "red")")},
      {"text for a bool", Template(R"("flag": "yes")")},
      {"a fraction for an int", Template(R"("count": 1.5)")},
      {"a number for a reference", Template(R"("knob": 3)")},
      {"a reference to an object without the component", Template(R"("knob": {"ref": "Body"})")},
      {"one number for a vector", Template(R"("place": [1])")},
      {"unknown event",
       Template("", R"(, "on": {"spin": [{"target": "", "component": "Panelish", "method": "React"}]})")},
      {"unknown method",
       Template("", R"(, "on": {"turn": [{"target": "", "component": "Panelish", "method": "Explode"}]})")},
      {"the component is not on the target",
       Template("", R"(, "on": {"turn": [{"target": "Body", "component": "Panelish", "method": "React"}]})")},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_THROW(Build(text), SceneDescriptionError) << name;
    // Gives the engine a frame to remove a copy whose build failed halfway, before the copies are
    // counted.
    test.RunFrame();
    EXPECT_EQ(CopiesLeft(), 0) << name;
  }
}

TEST_F(SceneWiringTest, TheTextFormReadsBackTheSameAndOlderFormsStayValid) {
  const auto wired = ObjectDescription::FromJson(
      Template(R"("flag": true, "place": [1, 2, 3], "knob": {"ref": "Body/Knob"})",
               R"(, "on": {"turn": [{"target": "", "component": "Panelish", "method": "React"}]})"));
  const auto again = ObjectDescription::FromJson(wired.ToJson());
  EXPECT_EQ(again.components, wired.components);
  // Goes down Box > Body > Knob to the component that holds the binding, so bindings are compared
  // as well as fields.
  EXPECT_EQ(again.children.at(0).children.at(0).components, wired.children.at(0).children.at(0).components);

  // The older form lists a component as a bare text. With no fields or bindings to keep, it is
  // also written back that way.
  const auto older = ObjectDescription::FromJson(R"({"name": "Old", "components": ["Knob"]})");
  EXPECT_NE(older.ToJson().find(R"("components":["Knob"])"), std::string::npos) << older.ToJson();
}

// A bundle is read whole: a template whose reference names nothing makes the file no bundle.
TEST_F(SceneWiringTest, ABundleWithATemplateReferencingNothingIsNoBundle) {
  auto record = [](const std::string& payload) {
    BundleRecord r;
    r.kind = BundleAssetKind::ObjectTemplate;
    r.name = "Box.orvtemplate";
    r.payload = std::make_shared<const std::vector<std::uint8_t>>(payload.begin(), payload.end());
    return r;
  };
  // The two bundles differ only in the name referred to, so the second can fail for no other
  // reason: the template has a "Body" but no "Lid".
  const auto fine = BundleFormat::Serialize({record(Template(R"("target": {"ref": "Body"})"))});
  EXPECT_TRUE(BundleContents::Decode(fine));
  std::string why;
  const auto broken = BundleFormat::Serialize({record(Template(R"("target": {"ref": "Lid"})"))});
  // A bad bundle is reported by an empty result, not by an exception. The optional text names the
  // missing path, which helps to find the faulty template.
  EXPECT_FALSE(BundleContents::Decode(broken, &why));
  EXPECT_NE(why.find("Lid"), std::string::npos) << why;
}

TEST_F(SceneWiringTest, CopiesOfTemplateAssetsAreNamedWithoutTheExtension) {
  EXPECT_EQ(BundleFormat::TemplateAssetName("MessageBox"), "MessageBox.orvtemplate");
  // Adding the extension twice has no effect, so callers may pass either form.
  EXPECT_EQ(BundleFormat::TemplateAssetName("MessageBox.orvtemplate"), "MessageBox.orvtemplate");
  EXPECT_EQ(BundleFormat::TemplateName("ui/Toast.orvtemplate"), "ui/Toast");
  // A name that is nothing but the extension is left alone; stripping it would leave an empty
  // name.
  EXPECT_EQ(BundleFormat::TemplateName(".orvtemplate"), ".orvtemplate");

  const ObjectTemplateAsset asset(
      "MessageBox.orvtemplate",
      std::make_shared<const ObjectDescription>(ObjectDescription::FromJson(R"({"name": "MessageBox"})")));
  EXPECT_EQ(asset.TemplateName(), "MessageBox");
  // The copy's name starts from the asset's name: the extension is dropped, then "(Clone)" is
  // added.
  EXPECT_EQ(asset.Instantiate()->Name(), "MessageBox(Clone)");
}

}  // namespace
