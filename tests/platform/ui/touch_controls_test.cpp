// The on-screen controls: the layout a thumb can use, and presses, the stick and the look
// area reaching the input model as a device's input would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

// Drives on-screen controls with simulated fingers and reads the result from the input system. One
// fixture uses the complete set made by TouchControls::Build, the other plain interface buttons
// that feed input names. Pointer calls go to the controls or the interface system and change the
// pressed look at once, while the input system shows a press, release or axis value only after a
// frame has run. The tests therefore keep to one order: pointer call, frame, then query. Both
// fixtures use a 1280 x 720 screen and a fixed clock.
class TouchControlsFixture : public ::testing::Test {
 protected:
  TouchControlsFixture()
      : input(engine.AddSystem<InputSystem>(engine)), ui(engine.AddSystem<UiSystem>(engine, Vec2(1280, 720))) {
    // A fixed step of 0.02 s keeps the frames independent of the real speed of the machine.
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    controls = &TouchControls::Build(engine.GetScene());
    // One frame runs before any test body, so the tests start with controls that have been through
    // an update.
    engine.RunFrame();
  }

  Vec2 CentreOf(const std::string& name) {
    SceneObject* go = engine.GetScene().Find(name);
    // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. A missing object yields (-1, -1), a point off the
    // screen, instead of a null dereference.
    EXPECT_NE(go, nullptr) << name;
    return go ? go->GetComponent<RectTransform>()->ScreenRect().Center() : Vec2(-1);
  }

  // Must stay above the two references: members are initialised in the order of declaration, and
  // both references come from systems added to this engine.
  Engine engine;
  InputSystem& input;
  UiSystem& ui;
  TouchControls* controls = nullptr;
};

TEST_F(TouchControlsFixture, EveryActionHasALargeButtonOnScreenThatOverlapsNoOther) {
  std::vector<Rect> rects;
  for (std::string_view name : touch::kButtons) {
    SceneObject* go = engine.GetScene().Find("Touch" + std::string(name));
    ASSERT_NE(go, nullptr) << name;
    const Rect r = go->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_NEAR(r.size.x, 80.0f, 0.5f) << name;
    EXPECT_NEAR(r.size.y, 80.0f, 0.5f) << name;
    EXPECT_GE(r.min.x, 0.0f) << name;
    EXPECT_GE(r.min.y, 0.0f) << name;
    EXPECT_LE(r.Max().x, 1280.0f) << name;
    EXPECT_LE(r.Max().y, 720.0f) << name;
    for (const Rect& other : rects) {
      // Two rectangles are apart as soon as one axis separates them, and shared edges count as
      // apart. Each button is compared with those before it, so each pair is tested once.
      const bool apart =
          r.min.x >= other.Max().x || other.min.x >= r.Max().x || r.min.y >= other.Max().y || other.min.y >= r.Max().y;
      EXPECT_TRUE(apart) << name << " overlaps another button";
    }
    rects.push_back(r);
    // The names must be known to the input system before any press, so that a query can tell an
    // idle button from one that does not exist.
    EXPECT_TRUE(input.IsTouchButtonDeclared(name)) << name;
  }
  // On a bigger window the layout scales with the height.
  ui.SetScreenSize(Vec2(2560, 1440));
  // 80 * 1440 / 720 = 160. No frame runs after the resize, so the rectangle must be worked out
  // from the current screen size.
  EXPECT_NEAR(engine.GetScene().Find("TouchJump")->GetComponent<RectTransform>()->ScreenRect().size.x, 160.0f, 0.5f);
}

TEST_F(TouchControlsFixture, AButtonIsHeldFromPressToReleaseAndShowsIt) {
  const Vec2 at = CentreOf("TouchRopebtn");
  auto* image = engine.GetScene().Find("TouchRopebtn")->GetComponent<Image>();
  const float idle = image->color.w;
  ASSERT_TRUE(controls->PointerDown(3, at));
  // The highlight is the image's alpha, and it rises inside PointerDown without waiting for a
  // frame.
  EXPECT_GT(image->color.w, idle);
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonDown("Ropebtn"));
  engine.RunFrames(3);
  // The "down" edge belongs to the first frame, whereas the held state must last through the later
  // ones.
  EXPECT_TRUE(input.GetTouchButton("Ropebtn"));
  controls->PointerMove(3, at + Vec2(300, 0));  // sliding off keeps the press
  controls->PointerUp(3, at + Vec2(300, 0));
  // Exact equality: the release has to restore the stored alpha, not something close to it.
  EXPECT_EQ(image->color.w, idle);
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonUp("Ropebtn"));
  EXPECT_FALSE(input.GetTouchButton("Ropebtn"));
}

TEST_F(TouchControlsFixture, ATapWithinOneFrameIsStillSeen) {
  const Vec2 at = CentreOf("TouchJump");
  controls->PointerDown(0, at);
  controls->PointerUp(0, at);
  // Press and release both arrive before this frame. Had the input system only sampled whether the
  // button is held now, the tap would be lost; instead both edges show up in the same frame.
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonDown("Jump"));
  EXPECT_TRUE(input.GetTouchButtonUp("Jump"));
}

TEST_F(TouchControlsFixture, TwoFingersHoldTwoControlsAndOneFingerOnlyOne) {
  controls->PointerDown(0, CentreOf("TouchJump"));
  controls->PointerDown(1, CentreOf("TouchSprint"));
  // A second finger on a held button does not take it over (it turns the view under it).
  controls->PointerDown(2, CentreOf("TouchJump"));
  // The button remembers the id of the finger that took it, and that id decides whose release
  // counts.
  EXPECT_EQ(engine.GetScene().Find("TouchJump")->GetComponent<TouchButtonControl>()->Pointer(), 0);
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButton("Jump"));
  EXPECT_TRUE(input.GetTouchButton("Sprint"));
  controls->PointerUp(2, CentreOf("TouchJump"));  // not the finger that holds it
  // A cancelled pointer ends its hold as a release would, here without a position.
  controls->PointerCancel(1);
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButton("Jump"));
  EXPECT_FALSE(input.GetTouchButton("Sprint"));
}

TEST_F(TouchControlsFixture, TheStickMovesTheMovementAxesAndCentresOnRelease) {
  const Vec2 at = CentreOf("TouchStick");
  auto* stick = engine.GetScene().Find("TouchStick")->GetComponent<TouchStick>();
  ASSERT_TRUE(controls->PointerDown(0, at));
  controls->PointerMove(0, at + Vec2(35, 0));  // half the 70-unit reach at one pixel per unit
  engine.RunFrame();
  // 35 of the 70 units of reach give 0.5.
  EXPECT_NEAR(input.GetAxisRaw("Horizontal"), 0.5f, 1e-4f);
  EXPECT_NEAR(input.GetAxisRaw("Vertical"), 0.0f, 1e-4f);
  // The offset is measured from the stick and not from the last position, so the earlier 35 to the
  // right is gone. 500 / 70 is about 7.1 and is cut to a length of 1; y points up, hence -1.
  controls->PointerMove(0, at + Vec2(0, -500));  // far past the edge: full down, no more
  engine.RunFrame();
  EXPECT_NEAR(input.GetAxisRaw("Vertical"), -1.0f, 1e-4f);
  EXPECT_NEAR(input.GetAxisRaw("Horizontal"), 0.0f, 1e-4f);
  auto* knob = engine.GetScene().Find("Knob")->GetComponent<RectTransform>();
  // The knob is held at the edge of the reach too, and does not follow the finger 500 pixels down.
  EXPECT_NEAR(knob->anchoredPosition.y, -70.0f, 1e-3f);
  controls->PointerUp(0, at);
  engine.RunFrame();
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 0.0f);
  EXPECT_EQ(stick->Value(), Vec2(0.0f));
}

TEST_F(TouchControlsFixture, DraggingTheLookAreaTurnsLikeTheMouseForThatFrameOnly) {
  const Vec2 at(900, 400);  // right half, clear of the buttons
  ASSERT_TRUE(controls->PointerDown(0, at));
  controls->PointerMove(0, at + Vec2(20, -10));
  engine.RunFrame();  // the area hands the drag over in this frame's update
  engine.RunFrame();
  // A drag of 20 pixels reads as 2 and one of -10 as -1, so a pixel counts for 0.1 of an axis
  // unit.
  EXPECT_NEAR(input.GetAxis("Mouse X"), 2.0f, 1e-4f);
  EXPECT_NEAR(input.GetAxis("Mouse Y"), -1.0f, 1e-4f);
  engine.RunFrames(2);  // holding still turns nothing
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(input.GetAxis("Mouse Y"), 0.0f);
}

TEST_F(TouchControlsFixture, HiddenControlsTakeNoPressAndLetHeldOnesGo) {
  // Taken while the controls are still shown, so the refusal at the end comes from hiding them and
  // not from a point that misses.
  const Vec2 jump = CentreOf("TouchJump");
  controls->PointerDown(0, CentreOf("TouchCrouch"));
  engine.RunFrame();
  ASSERT_TRUE(input.GetTouchButton("Crouch"));
  controls->GetSceneObject().SetActive(false);
  engine.RunFrame();
  // No PointerUp was sent for the finger on this button: hiding alone has to release it, or the
  // action would stay stuck.
  EXPECT_FALSE(input.GetTouchButton("Crouch"));
  EXPECT_FALSE(controls->PointerDown(1, jump));
}

TEST_F(TouchControlsFixture, TheMouseClicksATouchButtonThroughTheInterfaceToo) {
  int clicks = 0;
  // The listener refers to a local counter, so it may only run while this test body does.
  engine.GetScene().Find("TouchPause")->GetComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
  // The tap goes through the interface system and not through the controls' own pointer calls, and
  // it returns what it hit.
  EXPECT_NE(ui.Tap(CentreOf("TouchPause")), nullptr);
  EXPECT_EQ(clicks, 1);
}

// A scene's own interface buttons (plain buttons, no TouchControls root) that double as
// on-screen buttons: "Jump" by its object's name and "HookButton" feeding "Ropebtn".
class OnScreenButtonFixture : public ::testing::Test {
 protected:
  OnScreenButtonFixture()
      : input(engine.AddSystem<InputSystem>(engine)), ui(engine.AddSystem<UiSystem>(engine, Vec2(1280, 720))) {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    SceneObject& root = engine.GetScene().CreateSceneObject("Hud");
    root.AddComponent<RectTransform>().StretchToParent();
    root.AddComponent<Canvas>();
    // The reference equals the screen, so one unit is one pixel.
    root.AddComponent<CanvasScaler>().referenceResolution = Vec2(1280, 720);
    jump = &Make("Jump", "", Vec2(-200, 0));
    // The centres are 400 units apart and the buttons 100 wide, which leaves a gap of 300, so a
    // press can hit only one of them.
    hook = &Make("HookButton", "Ropebtn", Vec2(200, 0));
    engine.RunFrame();
  }
  SceneObject& Make(const std::string& name, const std::string& feeds, Vec2 pos) {
    // The parent is looked up by name, so "Hud" has to exist before the first call.
    SceneObject& go = engine.GetScene().CreateSceneObject(name, engine.GetScene().Find("Hud"));
    auto& rt = go.AddComponent<RectTransform>();
    rt.sizeDelta = Vec2(100, 100);
    rt.anchoredPosition = pos;
    go.AddComponent<Image>();
    go.AddComponent<Button>();
    go.AddComponent<OnScreenButton>(feeds);
    return go;
  }
  Vec2 Centre(SceneObject& go) { return go.GetComponent<RectTransform>()->ScreenRect().Center(); }

  Engine engine;
  InputSystem& input;
  UiSystem& ui;
  SceneObject* jump = nullptr;
  SceneObject* hook = nullptr;
};

TEST_F(OnScreenButtonFixture, DeclaresItsNameAndIsHeldWhileAPointerHoldsTheButton) {
  // Declared when it woke: before any press the input system knows the names.
  EXPECT_TRUE(input.IsTouchButtonDeclared("Jump"));
  EXPECT_TRUE(input.IsTouchButtonDeclared("Ropebtn"));
  // Where a button is given a name to feed, that name replaces its object's name and does not add
  // to it.
  EXPECT_FALSE(input.IsTouchButtonDeclared("HookButton"));

  ui.PointerDown(0, Centre(*jump));
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonDown("Jump"));
  engine.RunFrames(3);
  EXPECT_TRUE(input.GetTouchButton("Jump"));
  EXPECT_FALSE(input.GetTouchButton("Ropebtn"));
  // A second pointer on it and the first one's release: still held by the second.
  ui.PointerDown(1, Centre(*jump));
  ui.PointerUp(0, Centre(*jump));
  engine.RunFrame();
  // The hold must depend on whether any pointer is still on the button, not on the latest event,
  // which here was a release.
  EXPECT_TRUE(input.GetTouchButton("Jump"));
  ui.PointerCancel(1);
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonUp("Jump"));
  EXPECT_FALSE(input.GetTouchButton("Jump"));
}

TEST_F(OnScreenButtonFixture, ATapIsSeenAndAHiddenButtonLetsGo) {
  int clicks = 0;
  hook->GetComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
  EXPECT_NE(ui.Tap(Centre(*hook)), nullptr);
  EXPECT_EQ(clicks, 1);  // the button's own click still runs
  engine.RunFrame();
  EXPECT_TRUE(input.GetTouchButtonDown("Ropebtn"));
  EXPECT_TRUE(input.GetTouchButtonUp("Ropebtn"));

  ui.PointerDown(0, Centre(*jump));
  engine.RunFrame();
  ASSERT_TRUE(input.GetTouchButton("Jump"));
  jump->SetActive(false);
  engine.RunFrame();
  EXPECT_FALSE(input.GetTouchButton("Jump"));
  // The finger lifts only after the button was hidden and let go. This late release must not bring
  // the button back to life, and two frames give a stray press time to show.
  ui.PointerUp(0, Centre(*jump));
  engine.RunFrames(2);
  EXPECT_FALSE(input.GetTouchButtonDown("Jump"));
}

}  // namespace
}  // namespace vigil
