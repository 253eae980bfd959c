// Which button a pointer reaches, pointer routing for mouse and touch, and clicks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

// A desktop canvas at its reference size (one pixel per unit) with two overlapping buttons:
// "Bottom" (300 x 200 at the centre) and, later in the hierarchy, "Top" (100 x 100 at the centre).
class HitTestFixture {
 public:
  // Bottom is created before Top, and both are children of the same canvas, so sibling order alone
  // puts Top in front where they overlap. Tests that add further buttons or panels rely on these
  // two being there first.
  HitTestFixture() : ui(engine.AddSystem<UiSystem>(engine, Vec2(1920, 1080))) {
    // The simulated clock advances by a fixed sixtieth of a second, so a test that runs a frame
    // does not depend on real time.
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    Scene& scene = engine.GetScene();
    canvasObject = &scene.CreateSceneObject("Canvas");
    canvas = &canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<CanvasScaler>().referenceResolution = Vec2(1920, 1080);
    bottom = &MakeButton("Bottom", *canvasObject, Vec2(300, 200));
    top = &MakeButton("Top", *canvasObject, Vec2(100, 100));
  }

  // The position is an offset from the parent's centre: under the 1920 x 1080 canvas, (-955, -535)
  // puts a button's centre at pixel (5, 5). The Image is the graphic that pointer hits land on,
  // and the Button is what a hit resolves to.
  Button& MakeButton(const std::string& name, SceneObject& parent, Vec2 size, Vec2 pos = Vec2(0, 0)) {
    SceneObject& go = engine.GetScene().CreateSceneObject(name, &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.sizeDelta = size;
    rt.anchoredPosition = pos;
    go.AddComponent<Image>();
    return go.AddComponent<Button>();
  }

  // The engine must stay declared before the reference to its UiSystem, because members are
  // initialised in declaration order and the constructor obtains the system from the engine.
  Engine engine;
  UiSystem& ui;
  SceneObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  // These point at components that belong to the scene, so they dangle once their object has been
  // destroyed.
  Button* bottom = nullptr;
  Button* top = nullptr;
};

const Vec2 kCentre(960, 540);
// Bottom spans x from 810 to 1110 and Top from 910 to 1010, so x = 1080 falls on Bottom alone.
const Vec2 kBottomOnly(960 + 120, 540);  // inside Bottom, outside Top
const Vec2 kOutside(10, 10);

struct HitCase {
  std::string name;
  // Adjusts the default scene before the hit test; null leaves it as built.
  std::function<void(HitTestFixture&)> change;
  Vec2 point;
  std::string expected;  // button object name, "" for none
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HitCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class HitTestTest : public ::testing::TestWithParam<HitCase> {};

// Each case builds its own fixture, so a change to the hierarchy cannot leak into the next case.
TEST_P(HitTestTest, PicksTopmostUsableButton) {
  HitTestFixture f;
  const HitCase& c = GetParam();
  if (c.change) c.change(f);
  Button* hit = f.ui.HitTest(c.point);
  // A null hit becomes an empty name, so cases that expect no button go through the same
  // comparison.
  EXPECT_EQ(hit ? hit->GetSceneObject().Name() : std::string(), c.expected);
  // The free function, given only the scene, must return the very same button as the system, or
  // null when the system does.
  EXPECT_EQ(UiHitTest(f.engine.GetScene(), c.point), hit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestTest,
    ::testing::Values(
        HitCase{"LaterSiblingIsOnTop", nullptr, kCentre, "Top"},
        HitCase{"OnlyTheLowerOneUnderThePoint", nullptr, kBottomOnly, "Bottom"},
        HitCase{"NothingOutside", nullptr, kOutside, ""},
        HitCase{"EdgeCountsAsInside", nullptr, Vec2(960 - 150, 540 - 100), "Bottom"},
        HitCase{"HiddenTopIsPassedOver", [](HitTestFixture& f) { f.top->GetSceneObject().SetActive(false); }, kCentre,
                "Bottom"},
        HitCase{"NonInteractableTopIsPassedOver", [](HitTestFixture& f) { f.top->interactable = false; }, kCentre,
                "Bottom"},
        HitCase{"DisabledTopIsPassedOver", [](HitTestFixture& f) { f.top->SetEnabled(false); }, kCentre, "Bottom"},
        HitCase{"BothUnusableGivesNone",
                [](HitTestFixture& f) {
                  f.top->interactable = false;
                  f.bottom->GetSceneObject().SetActive(false);
                },
                kCentre, ""},
        HitCase{"ReorderedSiblingsSwapTheTop",
                [](HitTestFixture& f) {
                  // Moving Bottom after Top draws it over Top.
                  f.bottom->GetTransform().SetParent(nullptr);
                  f.bottom->GetTransform().SetParent(&f.canvasObject->GetTransform());
                },
                kCentre, "Bottom"},
        HitCase{"LabelOnButtonHitsTheButton",
                [](HitTestFixture& f) {
                  SceneObject& label = f.engine.GetScene().CreateSceneObject("Label", &f.top->GetSceneObject());
                  label.AddComponent<RectTransform>().StretchToParent();
                  label.AddComponent<Text>("Play");
                },
                kCentre, "Top"},
        HitCase{"PanelAboveBlocks",
                [](HitTestFixture& f) {
                  SceneObject& panel = f.engine.GetScene().CreateSceneObject("Panel", f.canvasObject);
                  panel.AddComponent<RectTransform>().StretchToParent();
                  panel.AddComponent<Image>();
                },
                kCentre, ""},
        HitCase{"PanelNotCatchingHitsLetsThrough",
                [](HitTestFixture& f) {
                  SceneObject& panel = f.engine.GetScene().CreateSceneObject("Panel", f.canvasObject);
                  panel.AddComponent<RectTransform>().StretchToParent();
                  panel.AddComponent<Image>().raycastTarget = false;
                },
                kCentre, "Top"},
        HitCase{"SwitchedOffPanelLetsThrough",
                [](HitTestFixture& f) {
                  SceneObject& panel = f.engine.GetScene().CreateSceneObject("Panel", f.canvasObject);
                  panel.AddComponent<RectTransform>().StretchToParent();
                  panel.AddComponent<Image>().SetEnabled(false);
                },
                kCentre, "Top"},
        HitCase{"GraphicWithoutRectangleCatchesNothing",
                [](HitTestFixture& f) {
                  f.MakeButton("Corner", *f.canvasObject, Vec2(10, 10), Vec2(-955, -535));
                  f.engine.GetScene().CreateSceneObject("Loose", f.canvasObject).AddComponent<Image>();
                },
                Vec2(0, 0), "Corner"},
        HitCase{"CanvasBackgroundBlocksAroundTheButtons",
                [](HitTestFixture& f) {
                  f.canvasObject->AddComponent<Image>();
                  f.MakeButton("Corner", *f.canvasObject, Vec2(10, 10), Vec2(-955, -535));
                },
                Vec2(2, 2), "Corner"},
        HitCase{"HiddenCanvasHitsNothing", [](HitTestFixture& f) { f.canvasObject->SetActive(false); }, kCentre, ""},
        HitCase{"SwitchedOffNestedCanvasHidesItsButtons",
                [](HitTestFixture& f) {
                  SceneObject& nested = f.engine.GetScene().CreateSceneObject("Nested", f.canvasObject);
                  nested.AddComponent<RectTransform>().StretchToParent();
                  nested.AddComponent<Canvas>().SetEnabled(false);
                  f.MakeButton("Inner", nested, Vec2(50, 50));
                },
                kCentre, "Top"},
        // A popup held at scale 0 until it animates in takes no tap, not even at its pivot.
        HitCase{"TopScaledToNothingIsPassedOver",
                [](HitTestFixture& f) { f.top->GetTransform().SetLocalScale(Vec3(0.0f)); }, kCentre, "Bottom"},
        HitCase{"HigherSortingOrderCanvasWinsThoughEarlier",
                [](HitTestFixture& f) {
                  // A second canvas created later, but drawn under the first.
                  SceneObject& other = f.engine.GetScene().CreateSceneObject("Other");
                  other.AddComponent<Canvas>().sortingOrder = -1;
                  f.MakeButton("Under", other, Vec2(50, 50));
                },
                kCentre, "Top"},
        HitCase{"LaterCanvasOfEqualOrderIsOnTop",
                [](HitTestFixture& f) {
                  SceneObject& other = f.engine.GetScene().CreateSceneObject("Other");
                  other.AddComponent<Canvas>();
                  f.MakeButton("Over", other, Vec2(50, 50));
                },
                kCentre, "Over"}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return info.param.name; });

TEST(HitTestScaling, PhoneScreenPointMapsThroughTheScaler) {
  HitTestFixture f;
  // 2160 x 1080 with match 0.5: 1.0607 pixels per unit; Top covers 100 units around the centre.
  ASSERT_TRUE(f.ui.SetScreenSize(Vec2(2160, 1080)));
  // The factor is the geometric mean of the two ratios: 2160 / 1920 = 1.125 and 1080 / 1080 = 1,
  // so sqrt(1.125) = 1.0607. The rectangle is read after the resize so that it reflects the new
  // scale.
  const Rect r = f.top->GetSceneObject().GetComponent<RectTransform>()->ScreenRect();
  EXPECT_NEAR(r.size.x, 106.066f, 0.01f);
  EXPECT_EQ(f.ui.HitTest(r.Center()), f.top);
  // Edges count as inside, so the point must move a full pixel out to leave Top. Bottom reaches
  // about 159 pixels left of the centre and Top only 53.
  EXPECT_EQ(f.ui.HitTest(r.min + Vec2(-1, 0)), f.bottom);  // just left of Top, still on Bottom
}

// Counts clicks through real listeners, so tests can check both the button returned by the pointer
// call and what was actually invoked.
class PointerTest : public ::testing::Test {
 protected:
  PointerTest() {
    f.top->onClick.AddListener([this] { ++topClicks; });
    f.bottom->onClick.AddListener([this] { ++bottomClicks; });
  }
  HitTestFixture f;
  int topClicks = 0;
  int bottomClicks = 0;
};

TEST_F(PointerTest, ReleaseOverThePressedButtonClicks) {
  f.ui.PointerDown(UiSystem::kMousePointer, kCentre);
  EXPECT_TRUE(f.top->IsPressed());
  // The release is at (970, 550), moved from the press point but still within Top, so small
  // movement does not lose the click.
  EXPECT_EQ(f.ui.PointerUp(UiSystem::kMousePointer, kCentre + Vec2(10, 10)), f.top);
  EXPECT_FALSE(f.top->IsPressed());
  EXPECT_EQ(topClicks, 1);
  EXPECT_EQ(bottomClicks, 0);
}

TEST_F(PointerTest, ReleaseElsewhereDoesNotClick) {
  f.ui.PointerDown(UiSystem::kMousePointer, kCentre);
  // Bottom is usable and under the release point, yet gets no click because the press began on
  // Top.
  EXPECT_EQ(f.ui.PointerUp(UiSystem::kMousePointer, kBottomOnly), nullptr);  // dragged onto Bottom
  f.ui.PointerDown(UiSystem::kMousePointer, kCentre);
  EXPECT_EQ(f.ui.PointerUp(UiSystem::kMousePointer, kOutside), nullptr);
  EXPECT_EQ(topClicks + bottomClicks, 0);
  EXPECT_FALSE(f.top->IsPressed());
}

TEST_F(PointerTest, TouchesAreTrackedPerFinger) {
  f.ui.PointerDown(0, kCentre);
  f.ui.PointerDown(1, kBottomOnly);
  // The fingers overlap in time and lift in the opposite order, which works only if each pointer
  // id keeps its own pressed button.
  EXPECT_EQ(f.ui.PointerUp(1, kBottomOnly), f.bottom);
  EXPECT_TRUE(f.top->IsPressed());  // finger 0 still down
  EXPECT_EQ(f.ui.PointerUp(0, kCentre), f.top);
  EXPECT_EQ(f.ui.PointerUp(0, kCentre), nullptr);  // no second click for one press
  EXPECT_EQ(topClicks, 1);
  EXPECT_EQ(bottomClicks, 1);
}

TEST_F(PointerTest, ButtonTurnedOffDuringThePressDoesNotClick) {
  f.ui.PointerDown(0, kCentre);
  f.top->interactable = false;
  // Top was usable when pressed, so this shows that usability is checked again at release.
  EXPECT_EQ(f.ui.PointerUp(0, kCentre), nullptr);
  EXPECT_EQ(topClicks + bottomClicks, 0);
}

TEST_F(PointerTest, CancelledPressDoesNotClick) {
  f.ui.PointerDown(0, kCentre);
  f.ui.PointerCancel(0);
  EXPECT_FALSE(f.top->IsPressed());
  // The cancel has already dropped the press, so a late release for the same finger finds nothing
  // to click.
  EXPECT_EQ(f.ui.PointerUp(0, kCentre), nullptr);
  EXPECT_EQ(topClicks, 0);
}

TEST_F(PointerTest, PressedButtonDestroyedBeforeReleaseIsForgotten) {
  f.ui.PointerDown(0, kCentre);
  f.engine.GetScene().Destroy(f.top->GetSceneObject());
  f.engine.RunFrame();  // destruction takes effect
  // With Top gone, Bottom is under the finger, but it was not the button pressed and must not
  // inherit the click. The test must not use f.top from here on.
  EXPECT_EQ(f.ui.PointerUp(0, kCentre), nullptr);
  // A complete new tap shows that the forgotten press leaves nothing behind that blocks later
  // input.
  EXPECT_EQ(f.ui.Tap(kCentre), f.bottom);
  EXPECT_EQ(bottomClicks, 1);
}

struct ClickCase {
  std::string name;
  std::function<void(Button&)> change;
  // Calls expected for each listener; a value above zero also means Click must return true.
  int expectedCalls;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ButtonClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ButtonClickTest, ListenersRunOnlyWhenUsable) {
  Engine engine;
  SceneObject& parent = engine.GetScene().CreateSceneObject("Panel");
  // The button has no canvas, rectangle or image, since Click is called directly and no hit test
  // is involved.
  Button& button = engine.GetScene().CreateSceneObject("Play", &parent).AddComponent<Button>();
  int a = 0, b = 0;
  button.onClick.AddListener([&] { ++a; });
  // Two listeners show that one click reaches both of them, and that an unusable button runs
  // neither.
  button.onClick.AddListener([&] { ++b; });
  if (GetParam().change) GetParam().change(button);
  EXPECT_EQ(button.Click(), GetParam().expectedCalls > 0);
  EXPECT_EQ(a, GetParam().expectedCalls);
  EXPECT_EQ(b, GetParam().expectedCalls);
}

// ParentHidden leaves the button's own flags untouched, so Click has to take the state of its
// ancestors into account.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClickTest,
    ::testing::Values(ClickCase{"Usable", nullptr, 1},
                      ClickCase{"NotInteractable", [](Button& b) { b.interactable = false; }, 0},
                      ClickCase{"Disabled", [](Button& b) { b.SetEnabled(false); }, 0},
                      ClickCase{"ObjectHidden", [](Button& b) { b.GetSceneObject().SetActive(false); }, 0},
                      ClickCase{"ParentHidden",
                                [](Button& b) { b.GetTransform().Parent()->GetSceneObject().SetActive(false); }, 0},
                      ClickCase{"ShownAgain",
                                [](Button& b) {
                                  // Hiding must not leave a lasting mark: once the object is
                                  // active again, the same listeners run as before.
                                  b.GetSceneObject().SetActive(false);
                                  b.GetSceneObject().SetActive(true);
                                },
                                1}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

// The draw list keeps the objects that hold canvases between frames: a canvas made later, one
// switched off and one destroyed must still show, hide and go at once.
TEST(UiDrawListTest, CanvasesMadeSwitchedOffOrDestroyedAfterTheFirstListAreSeen) {
  HitTestFixture f;
  Scene& scene = f.engine.GetScene();
  for (int i = 0; i < 50; ++i) scene.CreateSceneObject("Building" + std::to_string(i));
  std::vector<UiDrawEntry> list;
  CollectUiDrawList(scene, list);
  ASSERT_EQ(list.size(), 3u);  // the canvas and its two buttons
  EXPECT_EQ(UiHitTest(scene, kCentre), f.top);

  SceneObject& overlay = scene.CreateSceneObject("Overlay");
  overlay.AddComponent<Canvas>().sortingOrder = 5;
  overlay.AddComponent<CanvasScaler>().referenceResolution = Vec2(1920, 1080);
  Button& over = f.MakeButton("Over", overlay, Vec2(50, 50));
  CollectUiDrawList(scene, list);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.back().object, &over.GetSceneObject());
  EXPECT_EQ(UiHitTest(scene, kCentre), &over);

  overlay.GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(UiHitTest(scene, kCentre), f.top);
  overlay.GetComponent<Canvas>()->SetEnabled(true);
  EXPECT_EQ(UiHitTest(scene, kCentre), &over);

  // Gone at the end of a frame; objects before it in the scene shift nothing that is drawn.
  scene.Destroy(*scene.Find("Building3"));
  scene.Destroy(overlay);
  f.engine.RunFrame();
  CollectUiDrawList(scene, list);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(UiHitTest(scene, kCentre), f.top);

  // A canvas put on an object that was already there.
  SceneObject& late = *scene.Find("Building7");
  late.AddComponent<Canvas>().sortingOrder = 9;
  late.AddComponent<CanvasScaler>().referenceResolution = Vec2(1920, 1080);
  Button& lateButton = f.MakeButton("Late", late, Vec2(50, 50));
  EXPECT_EQ(UiHitTest(scene, kCentre), &lateButton);
}

}  // namespace
}  // namespace vigil
