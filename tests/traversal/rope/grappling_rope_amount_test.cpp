// The rope amount, its display and the pickups; the set-up's requirements.
#include "platform/core/log.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "traversal/rope/ax_grappling_rope_collectable.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

// Checks the rope's stock from both sides: as a limit on aiming and as something pickups refill.
// The tests share a built world whose rope is already set up, change ropeAmount or
// useUnlimitedRope, press buttons through Play, then read the rope's state, its events and the HUD
// text. Frames must run between a change and its check wherever the effect comes from an update, a
// trigger or a deferred destroy. The later tests build their own worlds, because they look at the
// first frames, when the rope decides whether it is available.
class AmountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.Build();
    // The rope becomes available during the first frame, so the test bodies start after that has
    // happened.
    r.w.Run(0.2);
  }
  axGrapplingRope& rope() { return *r.rope; }
  // Reads the background object's active flag, not the text: the text is kept up to date even
  // while the display is hidden.
  bool DisplayShown() const { return r.hud.displayBackground->ActiveSelf(); }
  RopeWorld r;
};

TEST_F(AmountTest, UnlimitedByDefault) {
  EXPECT_TRUE(rope().useUnlimitedRope);
  EXPECT_FALSE(DisplayShown());
  EXPECT_EQ(r.hud.amountText->text, "0/10");
  Counter empty;
  empty.Bind(rope().OnRopeEmpty);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  EXPECT_EQ(empty.count, 0);
  // Called directly, without a button press. With unlimited rope the amount stays at 0 instead of
  // going to -1.
  rope().ThrowRope();
  EXPECT_EQ(rope().ropeAmount, 0);
}

TEST_F(AmountTest, LimitedRopeRefusesAtZeroUntilRefilled) {
  rope().useUnlimitedRope = false;
  r.w.engine.RunFrame();
  EXPECT_TRUE(DisplayShown());  // the next frame shows it
  Counter empty;
  empty.Bind(rope().OnRopeEmpty);
  int collected = 0;
  rope().OnRopeCollected.AddListener([&](std::int32_t v) { collected = v; });
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  // The same tap at amount 0 started aiming under unlimited rope; here it raises the event once
  // and leaves no action half begun.
  EXPECT_EQ(empty.count, 1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::None);
  EXPECT_FALSE(rope().isOnAction);
  // SetAmount adds to the stock rather than replacing it: 0 + 2 gives 2, and the later call with
  // 20 gives 22. The aim in between costs nothing.
  rope().SetAmount(2);
  EXPECT_EQ(r.hud.amountText->text, "2/10");
  EXPECT_EQ(collected, 2);
  r.w.Play("0 tap T");
  r.w.Run(0.1);
  EXPECT_EQ(rope().GrapplingRopeState(), State::Aiming);
  // No upper bound here; only pickups keep to the maximum.
  rope().SetAmount(20);
  EXPECT_EQ(r.hud.amountText->text, "22/10");
  rope().useUnlimitedRope = true;
  // Visibility follows the flag when a frame runs, not at the assignment.
  r.w.engine.RunFrame();
  EXPECT_FALSE(DisplayShown());
}

// Inherits the world and its set-up; the pickups are added per test, after the rope is available.
class PickupTest : public AmountTest {
 protected:
  axGrapplingRopeCollectable& Pickup(const Vec3& at) {
    SceneObject& go = r.w.scene().CreateSceneObject("RopePickup");
    go.GetTransform().SetPosition(at);
    // A trigger lets the character walk in without being pushed out, and its enter event is what
    // hands the pickup its rope.
    go.AddComponent<BoxCollider>(Vec3(1.0f, 2.0f, 1.0f)).SetIsTrigger(true);
    return go.AddComponent<axGrapplingRopeCollectable>();
  }
};

TEST_F(PickupTest, FillsToTheMaximumAndRefusesPastIt) {
  rope().useUnlimitedRope = false;
  // One short of the maximum of 10, so the first pickup still has room and the second finds the
  // stock full.
  rope().ropeAmount = 9;
  const Vec3 at = r.w.PlayerPosition() + Vec3(0.0f, 1.0f, 3.0f);
  axGrapplingRopeCollectable& first = Pickup(at);
  // Both pickups share one spot, so a single step inside arms both.
  axGrapplingRopeCollectable& second = Pickup(at);
  Counter collected, full, secondCollected;
  collected.Bind(first.onCollected);
  full.Bind(second.onReachedMaxAmount);
  secondCollected.Bind(second.onCollected);

  first.CollectGrapplingRope();  // nobody has entered yet: nothing to fill
  EXPECT_EQ(rope().ropeAmount, 9);
  EXPECT_EQ(collected.count, 0);

  // The pickups hang 1 m above the player's height, so taking that metre off sets him down at his
  // old level, 3 m further on.
  r.w.Teleport(at - Vec3(0.0f, 1.0f, 0.0f));  // walk in
  r.w.Run(0.1);
  ASSERT_EQ(first.grapplingRope.Get(), &rope());
  ASSERT_EQ(second.grapplingRope.Get(), &rope());
  // Taken before collecting, since the reference to the pickup must not be used once the object is
  // gone. The handle outlives it and then tests false.
  Handle<SceneObject> firstObject = &first.GetSceneObject();
  first.CollectGrapplingRope();
  first.CollectGrapplingRope();  // same frame, already taken
  EXPECT_EQ(rope().ropeAmount, 10);
  EXPECT_EQ(collected.count, 1);
  EXPECT_EQ(r.hud.amountText->text, "10/10");
  r.w.engine.RunFrame();
  EXPECT_FALSE(firstObject);

  // Leaving the trigger keeps the rope; at 10 of 10 the second one stays.
  r.w.Teleport(r.w.PlayerPosition() + Vec3(0.0f, 0.0f, -5.0f));
  r.w.Run(0.1);
  // Reaching the "full" event needs the stored rope, so this also shows that walking out did not
  // clear it.
  second.CollectGrapplingRope();
  EXPECT_EQ(full.count, 1);
  EXPECT_EQ(secondCollected.count, 0);
  EXPECT_EQ(rope().ropeAmount, 10);
  r.w.engine.RunFrame();
  EXPECT_FALSE(second.GetSceneObject().IsBeingDestroyed());
}

TEST_F(PickupTest, OnlyAPlayerWithARopeArmsIt) {
  const Vec3 at{20.0f, 1.0f, 0.0f};
  axGrapplingRopeCollectable& pickup = Pickup(at);
  for (const char* tag : {"Player", "Enemy"}) {
    SCOPED_TRACE(tag);
    // Neither body has a rope component, so the Player case shows that the tag alone is not enough
    // to arm the pickup.
    SceneObject& body = r.w.scene().CreateSceneObject("Body");
    body.SetTag(tag);
    body.GetTransform().SetPosition(at + Vec3(0.0f, 3.0f, 0.0f));
    body.AddComponent<Rigidbody>();
    body.AddComponent<BoxCollider>(Vec3(0.5f));
    // The drop to the trigger's centre is 3 m, about 0.78 s at normal gravity, so one second is
    // enough to get inside.
    r.w.Run(1.0);  // falls through the trigger
    EXPECT_FALSE(pickup.grapplingRope);
    r.w.scene().Destroy(body);
  }
}

struct SetUpCase {
  const char* name;
  // The defaults build everything. A false first flag leaves out the whole HUD whatever the others
  // say, a false second one the crosshair, a false third one the amount display.
  RopeOptions options;
  const char* error;  // empty: none
};

class SetUpTest : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SetUpTest, NeverAvailableHalfSetUp) {
  const SetUpCase& c = GetParam();
  // Must exist before Build so that it also catches errors logged during set-up.
  LogCapture log;
  RopeWorld r;
  r.Build(c.options);
  r.w.Run(0.2);
  const bool complete = std::string_view(c.error).empty();
  EXPECT_EQ(r.rope->IsAvailable(), complete);
  // The controller has its own query for the rope, and it has to agree with the rope's answer.
  EXPECT_EQ(r.cc->IsGrapplingRopeAvailable(), complete);
  if (complete) {
    EXPECT_TRUE(log.errors().empty());
  } else {
    // Comparing the whole list demands exactly one message: two missing parts are joined by a
    // semicolon in one error, and later frames do not repeat it.
    EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
    // An unavailable rope is idle: buttons do nothing.
    r.w.Play("0 tap T");
    r.w.Run(0.1);
    EXPECT_EQ(r.rope->GrapplingRopeState(), State::None);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetUpTest,
    ::testing::Values(
        SetUpCase{"Complete", {}, ""},
        SetUpCase{
            "NoDisplay",
            {true, true, false},
            "[AXS-GrapplingRope]the rope stays unavailable, it needs a rope amount display (axGrapplingRopeUI) in "
            "the scene"},
        SetUpCase{
            "NoCrosshair",
            {true, false, true},
            "[AXS-GrapplingRope]the rope stays unavailable, it needs a screen crosshair (axScreenCrosshair) in the "
            "scene"},
        SetUpCase{
            "NoHud",
            {false, true, true},
            "[AXS-GrapplingRope]the rope stays unavailable, it needs a rope amount display (axGrapplingRopeUI) in "
            "the scene; a screen crosshair (axScreenCrosshair) in the scene"}),
    [](const auto& info) { return std::string(info.param.name); });

// Assembled by hand instead of through RopeWorld::Build, so that exactly one frame separates
// adding the rope from the checks.
TEST(RopeSetUp, WaitsForTheEndOfTheFirstFrameAndHooksTheHand) {
  RopeWorld r;
  r.w.Ground();
  SceneObject& p = r.w.Player<axThirdPersonController, axShooterMeleeInput>();
  p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
  AddGrapplingRopeHud(r.w.scene().CreateSceneObject("HUD"));
  GrapplingRopeRig rig = AddGrapplingRope(p);
  r.w.engine.RunFrame();
  ASSERT_TRUE(rig.rope->IsAvailable());  // at the end of the first frame
  EXPECT_NEAR(rig.rope->colliderRadius, 0.3f, 1e-6f);
  ASSERT_TRUE(rig.rope->rightHandTransform);
  // The thrown rope must leave from the same hand the grappling rope uses, so both handles have to
  // point at one transform.
  EXPECT_EQ(rig.rope->rightHandTransform.Get(), rig.springRope->throwTransform.Get());
  EXPECT_EQ(rig.rope->rightHandTransform->GetSceneObject().Name(), "RightHand");
  EXPECT_EQ(rig.rope->audioSource.Get(), rig.audioSource);
}

TEST(RopeSetUp, MissingCompanionsOnTheCharacter) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and get the world and the rig as
    // arguments.
    void (*breakIt)(RopeWorld&, GrapplingRopeRig&);
    // All three cases leave the rope unavailable, but just the missing hand is reported; the other
    // two stay silent.
    bool logged;
  };
  const Case cases[] = {
      {"no head tracking", [](RopeWorld& r, GrapplingRopeRig& g) { r.w.scene().Destroy(*g.headTrack); }, false},
      {"no spring rope", [](RopeWorld&, GrapplingRopeRig& g) { g.rope->springRope = nullptr; }, false},
      {"no animator, so no hand",
       [](RopeWorld& r, GrapplingRopeRig&) { r.w.scene().Destroy(*r.w.player->GetComponent<Animator>()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    RopeWorld r;
    r.w.Ground();
    SceneObject& p = r.w.Player<axThirdPersonController, axShooterMeleeInput>();
    p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
    AddGrapplingRopeHud(r.w.scene().CreateSceneObject("HUD"));
    GrapplingRopeRig rig = AddGrapplingRope(p);
    // Has to come after the rig is added and before the first frame, because that frame is when
    // the rope looks for its companions.
    c.breakIt(r, rig);
    r.w.Run(0.2);
    EXPECT_FALSE(rig.rope->IsAvailable());
    EXPECT_EQ(log.errors().size(), c.logged ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vigil::testing_rope
