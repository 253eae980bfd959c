// Bindings, the input component's events, locks and camera states, and the orbit camera.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/package/package_fixture.h"
#include "platform/render/camera.h"

namespace vigil::testing_package {
namespace {

// Scripted key, button, touch and axis events go into a simulated world, and the tests check what
// they become: binding reads, player movement, camera state and view angle. Script times are
// seconds counted from the Play call, and a frame has to run before a binding shows the change.
// Bindings hold only names and read the one input system they all share. InputComponentTest gives
// its tests a settled player, while the others build the world they need.
TEST(InputBindingTest, AnyOfTheThreeNamesDrivesTheBinding) {
  struct Case {
    std::string script;
    bool held;
  };
  const Case cases[] = {{"0 down LeftShift", true},
                        {"0 button LeftStickClick down", true},
                        {"0 touch Sprint down", true},
                        {"0 down W", false}};
  for (const Case& c : cases) {
    PackageWorld w;
    w.input->DeclareTouchButton("Sprint");
    InputBinding sprint{"LeftShift", "LeftStickClick", "Sprint"};
    w.Play(c.script);
    w.engine.RunFrame();
    EXPECT_EQ(sprint.GetButton(), c.held) << c.script;
    EXPECT_EQ(sprint.GetButtonDown(), c.held) << c.script;
    // The script never releases the key, so only the press edge has passed: GetButtonDown holds
    // for one frame. The W row is the control, as it matches none of the three names.
    w.engine.RunFrame();
    EXPECT_FALSE(sprint.GetButtonDown()) << c.script;
  }
}

TEST(InputBindingTest, AxisReadsTheStrongestNameAndButtonsAsOne) {
  PackageWorld w;
  InputBinding vertical{"Vertical", "LeftStickY"};
  InputBinding jump{"Space"};
  w.Play("0 axis LeftStickY -0.5\n0 down W\n0 down Space\n0.5 up Space");
  w.engine.RunFrame();
  // W drives Vertical to 1 and the stick gives -0.5. The larger magnitude wins, so the result is 1
  // and not the sum of 0.5.
  EXPECT_FLOAT_EQ(vertical.GetAxisRaw(), 1.0f);
  EXPECT_FLOAT_EQ(jump.GetAxisRaw(), 1.0f);
  w.Run(0.6);
  // The release at 0.5 s may lie several frames back by now, so either the release edge or a
  // button no longer held is accepted.
  EXPECT_TRUE(jump.GetButtonUp() || !jump.GetButton());
  EXPECT_FLOAT_EQ(jump.GetAxis(), 0.0f);
}

TEST(InputBindingTest, RenamedBindingReadsItsNewNames) {
  PackageWorld w;
  InputBinding action{"W", "A"};
  w.Play("0 down Space\n0 button B down");
  w.engine.RunFrame();
  EXPECT_FALSE(action.GetButton());
  // Names are public settings: a change between reads takes effect at once.
  action.keyboard = "Space";
  EXPECT_TRUE(action.GetButton());
  EXPECT_FLOAT_EQ(action.GetAxisRaw(), 1.0f);
  // Space is still held, but the binding no longer names it, and an axis name does not count as a
  // pressed button.
  action.keyboard = "Horizontal";
  EXPECT_FALSE(action.GetButton());
  action.joystick = "B";
  EXPECT_TRUE(action.GetButton());
  action.joystick.clear();
  EXPECT_FALSE(action.GetButton());
  // A copy reads the same names as its original.
  InputBinding copy = action;
  // The copy owns its names: giving it Space back makes it read as held while the original stays
  // as it was.
  copy.keyboard = "Space";
  EXPECT_TRUE(copy.GetButton());
  EXPECT_FALSE(action.GetButton());
}

// The short run lets the player settle on the ground before a test starts. Every test gets a new
// fixture, so locks, listeners and held keys do not leak between tests.
class InputComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    w.Player();
    w.Run(0.1);
  }
  PackageWorld w;
};

TEST_F(InputComponentTest, PhysicsStepEventComesBeforeTheMotorStep) {
  // A velocity set from the event is what the motor's step of the same physics step reads.
  MotorControllerCore& m = *w.motor;
  Rigidbody& rb = *w.player->GetComponent<Rigidbody>();
  w.characterInput->onFixedUpdate.AddListener([&] { rb.SetVelocity({0.0f, -3.0f, 0.0f}); });
  const auto steps = w.engine.PhysicsStepCount();
  w.engine.Step(0.02);
  // Exactly one physics step must have run, or the velocity read below could come from a step
  // other than the one under test.
  ASSERT_EQ(w.engine.PhysicsStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(m.verticalVelocity, -3.0f);
  // Without this the listener would go on forcing the fall speed during the walk that follows.
  w.characterInput->onFixedUpdate.RemoveAllListeners();
  w.Play("0 down W");
  w.Run(0.5);
  int frames = 0;
  float inputSeen = -1.0f;
  // The release of W arrives in the frame run below. The listener still sees 1 from the frame
  // before, while the motor holds 0 once the frame is over, so the event comes ahead of the
  // reading.
  w.characterInput->onUpdate.AddListener([&] {
    ++frames;
    inputSeen = m.input.z;  // not yet this frame's reading
  });
  w.Play("0 up W");
  w.engine.RunFrame();
  EXPECT_EQ(frames, 1);
  EXPECT_FLOAT_EQ(inputSeen, 1.0f);
  EXPECT_FLOAT_EQ(m.input.z, 0.0f);
}

TEST_F(InputComponentTest, LocksStopMovementInput) {
  struct Case {
    std::function<void(CharacterInput&)> lock;
    bool moves;
  };
  const Case cases[] = {{[](CharacterInput&) {}, true},
                        {[](CharacterInput& i) { i.SetBasicInputLock(true); }, false},
                        {[](CharacterInput& i) { i.SetLockAllInput(true); }, false},
                        {[](CharacterInput& i) { i.lockMoveInput = true; }, false}};
  for (const Case& c : cases) {
    for (bool whileWalking : {false, true}) {
      SCOPED_TRACE(whileWalking ? "locked while walking" : "locked first");
      // This world hides the fixture's own, so each combination starts without a lock or a held
      // key from the one before.
      PackageWorld w;
      w.Ground();
      w.Player();
      w.Run(0.1);
      if (whileWalking) {
        w.Play("0 down W");
        w.Run(1.0);
      }
      c.lock(*w.characterInput);
      // The lock settles within a moment; after that only an unlocked player goes on.
      w.Play("0 down W");
      w.Run(0.3);
      // Measured after the settling time, so the slide of a player locked in mid-walk is not
      // counted. An unlocked run at 4 m/s covers about 4 m in the next second, far over the 0.5 m
      // limit.
      const float z = w.PlayerPosition().z;
      w.Run(1.0);
      EXPECT_EQ(w.PlayerPosition().z - z > 0.5f, c.moves);
    }
  }
}

TEST(InputComponentRespawnTest, APlayerCreatedInTheFrameTheOldOneGoesKeepsItsInput) {
  PackageWorld w;
  w.Ground();
  SceneObject& old = w.Player();
  w.Run(0.2);
  w.scene().Destroy(old);
  w.Player({5.0f, 0.0f, 0.0f});  // same frame; the old one is removed at its end
  w.Run(0.2);
  // The old player is torn down after the new one was set up, and that teardown must not clear the
  // input system the new one is using.
  EXPECT_EQ(InputBinding::CurrentInputSystem(), w.input);
  w.Play("0 down W");
  w.Run(1.0);
  EXPECT_GT(w.PlayerPosition().z, 1.0f);
  // Once the last player is gone the bindings let go of the input system.
  w.scene().Destroy(*w.player);
  w.engine.RunFrame();
  EXPECT_EQ(InputBinding::CurrentInputSystem(), nullptr);
}

TEST_F(InputComponentTest, CameraStatesFollowTheCharacterUnlessAnAbilityChoseOne) {
  CharacterCamera& cam = *w.camera;
  MotorControllerCore& m = *w.motor;
  EXPECT_EQ(cam.currentStateName, "Default");
  m.isStrafing = true;
  w.engine.RunFrame();
  EXPECT_EQ(cam.currentStateName, "Strafing");
  // Without smoothing the numbers jump at once.
  w.characterInput->ChangeCameraState("Aiming", false);
  EXPECT_EQ(cam.currentStateName, "Aiming");
  EXPECT_FLOAT_EQ(cam.currentState.fov, cam.FindState("Aiming")->fov);
  // isStrafing is still true, so a frame that followed the character would go back to Strafing.
  // The chosen state has to hold until it is reset.
  w.engine.RunFrame();
  EXPECT_EQ(cam.currentStateName, "Aiming");
  // With smoothing they blend over several frames.
  w.characterInput->ChangeCameraState("GrapplingRope", true);
  w.engine.RunFrame();
  // One frame into the blend the value must lie strictly between the two states, which relies on
  // GrapplingRope having the wider fov.
  const float mid = cam.currentState.fov;
  EXPECT_GT(mid, cam.FindState("Aiming")->fov);
  EXPECT_LT(mid, cam.FindState("GrapplingRope")->fov);
  w.Run(2.0);
  EXPECT_NEAR(cam.currentState.fov, cam.FindState("GrapplingRope")->fov, 0.1f);
  // This only gives the choice back to the character. The next frame picks the state, and as the
  // player still strafes it is Strafing, not Default.
  w.characterInput->ResetCameraState();
  w.engine.RunFrame();
  EXPECT_EQ(cam.currentStateName, "Strafing");
  m.isStrafing = false;
  w.characterInput->RestoreDefaultCameraState();
  EXPECT_EQ(cam.currentStateName, "Default");
  // An unknown name is refused with false and leaves the current state in place.
  EXPECT_FALSE(cam.ChangeState("NoSuchState", false));
  EXPECT_EQ(cam.currentStateName, "Default");
}

TEST_F(InputComponentTest, CameraStaysInFrontOfAWallBehindThePlayer) {
  CharacterCamera& cam = *w.camera;
  w.Run(0.5);
  const float open = math::Distance(cam.Position(), w.PlayerPosition() + Vec3(0.0f, cam.currentState.height, 0.0f));
  EXPECT_GT(open, 2.0f);
  // Centred at z = -1.2 and 0.2 thick, the wall has its near face at z = -1.1. The camera was more
  // than 2 m away before, so it has to come in to stay on the player's side.
  w.Box("WallBehind", {0.0f, 2.0f, -1.2f}, {10.0f, 4.0f, 0.2f});
  w.Run(0.5);
  EXPECT_GT(cam.Position().z, -1.1f);
  EXPECT_LT(cam.distance, 1.1f);
}

TEST_F(InputComponentTest, MouseLookTurnsTheViewAndMovementFollowsIt) {
  // The mouse stops at 0.5 s and W goes down at 0.6 s, so the whole walk follows one fixed yaw and
  // the end position alone gives the heading.
  w.Play("0 axis Mouse X 3\n0.5 axis Mouse X 0\n0.6 down W");
  w.Run(2.0);
  const float yaw = w.camera->mouseX;
  // Guards the comparison below: a view that never turned would match a straight walk and prove
  // nothing.
  EXPECT_GT(std::fabs(yaw), 10.0f);
  const Vec3 p = w.PlayerPosition();
  const float heading = std::atan2(p.x, p.z) * math::kRad2Deg;
  // DeltaAngle compares around the full circle, so a heading of 350 and a yaw of -10 count as
  // equal.
  EXPECT_NEAR(math::DeltaAngle(heading, yaw), 0.0f, 3.0f);
}

// A stick is held at a rate: the same hold turns the view as far at any frame rate.
TEST(StickLookTest, TurnIsTheSameAtAnyFrameRate) {
  std::vector<float> turns;
  for (double fps : {30.0, 60.0, 144.0}) {
    PackageWorld w;
    // The clock is swapped before anything runs, so settling and turning both use the frame length
    // under test.
    w.engine.SetClock(std::make_unique<SimulatedClock>(1.0 / fps));
    w.Ground();
    w.Player();
    w.Run(0.2);
    const float before = w.camera->mouseX;
    w.Play("0 axis RightStickX 0.5\n1 axis RightStickX 0");
    w.Run(1.5);
    turns.push_back(w.camera->mouseX - before);
  }
  // The 60 fps turn is the reference for the other two. It must be clearly positive, since the 5
  // percent tolerance is taken from it. One extra frame at 30 fps adds about 3 percent to a one
  // second hold, which still fits.
  EXPECT_GT(turns[1], 30.0f);
  EXPECT_NEAR(turns[0], turns[1], 0.05f * turns[1]);
  EXPECT_NEAR(turns[2], turns[1], 0.05f * turns[1]);
}

TEST(CameraProjectionTest, WorldToViewportPoint) {
  PackageWorld w;
  CharacterCamera& cam = w.scene().CreateSceneObject("cam").AddComponent<CharacterCamera>();
  cam.aspect = 2.0f;
  cam.ChangeState("Default", false);  // fov 60
  const float t = std::tan(30.0f * math::kDeg2Rad);
  struct Case {
    Vec3 world;
    Vec3 expected;
  };
  // At depth 10 half the picture is 10 * t = 5.77 high and, with aspect 2, 11.55 wide. So y = 10 *
  // t lands on the top edge at 1 and x = -20 * t on the left edge at 0. The third value is the
  // depth, which stays negative for a point behind the camera.
  const Case cases[] = {
      {{0, 0, 10}, {0.5f, 0.5f, 10}},
      {{0, 10 * t, 10}, {0.5f, 1.0f, 10}},
      {{-20 * t, 0, 10}, {0.0f, 0.5f, 10}},
      {{0, 0, -5}, {0.5f, 0.5f, -5}},
  };
  for (const Case& c : cases) {
    const Vec3 v = cam.WorldToViewportPoint(c.world);
    EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
  }
}

TEST(CameraProjectionTest, TheRenderCameraDrawsWithTheStateAndAimingUsesThePicturesShape) {
  PackageWorld w;
  SceneObject& o = w.scene().CreateSceneObject("cam");
  Camera& view = o.AddComponent<Camera>();
  CharacterCamera& cam = o.AddComponent<CharacterCamera>();
  // The renderer found a window of 4:3.
  view.aspect = 4.0f / 3.0f;
  cam.farClipPlane = 500.0f;
  // Called by hand, as no frame runs here. It passes fov and far plane on to the render camera and
  // takes the aspect back from it, so data flows both ways.
  cam.LateUpdate();
  EXPECT_FLOAT_EQ(view.fieldOfView, cam.FieldOfView());
  EXPECT_FLOAT_EQ(view.farClipPlane, 500.0f);
  EXPECT_FLOAT_EQ(cam.aspect, 4.0f / 3.0f);
  // Both project a point alike, so a crosshair lands where the picture shows the target.
  const Vec3 p = cam.Position() + cam.Forward() * 10.0f + cam.Right() * 2.0f + cam.Up() * 1.0f;
  // The point lies off centre in both directions, because a point straight ahead gives 0.5
  // whatever the fov and aspect are.
  const Vec3 a = cam.WorldToViewportPoint(p), b = view.WorldToViewportPoint(p);
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

}  // namespace
}  // namespace vigil::testing_package
