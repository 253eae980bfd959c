// The wind emitter on a real physics world: which targets one search takes, how hard and which
// way they are pushed, the multipliers, the continuous routine's timing and the effect objects.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/mesh_renderer.h"
#include "traversal/forces/ax_wind_force.h"

namespace vigil {
namespace {

// Checks the wind emitter by what it does to loose balls in a real physics world without gravity.
// The fixture builds an emitter with its effect objects and the balls around it; a test usually
// lets frames run first, then starts a force or a search and compares ball speeds, the target list
// or the push count. A push shows up in a ball's speed only at the next physics step, so a speed
// check needs a frame after the push, while the list can be read at once.
constexpr float kMass = 10.0f;
constexpr float kStep = 0.02f;  // a push of F newtons for one step changes speed by F * step / mass

class WindTest : public ::testing::Test {
 protected:
  WindTest() {
    // One frame is 1/50 s, the same as kStep, so a frame's gain in speed can be compared with a
    // single step of force.
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    physics = &engine.AddSystem<PhysicsWorld>();
    // With gravity left on, the balls would fall and gain speed that no push gave them.
    physics->SetGravity(Vec3(0.0f));
  }

  // The order of the names fixes the indices the tests use: effects[0] is the ground effect,
  // effects[1] the air effect and effects[5] the jet. A further call moves wind on to the new
  // emitter, so a test that needs both must keep the returned reference.
  axWindForce& Emitter(Vec3 at = Vec3(0.0f)) {
    SceneObject& go = scene().CreateSceneObject("Wind");
    go.GetTransform().SetPosition(at);
    wind = &go.AddComponent<axWindForce>();
    for (const char* name : {"OnGround", "OnAir", "Left", "Right", "Parachute", "Jet"}) {
      SceneObject& fx = scene().CreateSceneObject(name, &go);
      effects.push_back(&fx);
    }
    wind->onGroundVfx = effects[0];
    wind->onAirVfx = effects[1];
    wind->LeftVfx = effects[2];
    wind->RightVfx = effects[3];
    wind->Parachute = effects[4];
    wind->Jet = effects[5];
    return *wind;
  }

  // A loose ball with a wind target.
  axWindForceTarget& Target(
      Vec3 at, axWindForceTarget::ForceTargetType type = axWindForceTarget::ForceTargetType::CenterOfMass) {
    SceneObject& go = scene().CreateSceneObject("Ball" + std::to_string(targets.size()));
    go.GetTransform().SetPosition(at);
    go.AddComponent<SphereCollider>(0.1f);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    // The mass must match kMass, since the expected speeds are worked out from it.
    rb.mass = kMass;
    axWindForceTarget& t = go.AddComponent<axWindForceTarget>();
    t.windStormApplyTarget = type;
    targets.push_back(&t);
    return t;
  }

  static Vec3 VelocityOf(const axWindForceTarget& t) {
    return t.GetSceneObject().GetComponent<Rigidbody>()->Velocity();
  }
  static float Speed(const axWindForceTarget& t) { return math::Magnitude(VelocityOf(t)); }
  // Reads each ball ever made by Target, so it must not be called once a test has destroyed one.
  int PushedCount() const {
    int n = 0;
    for (const axWindForceTarget* t : targets) n += Speed(*t) > 1e-4f ? 1 : 0;
    return n;
  }
  // Runs a frame and tells how much the target's speed changed in it.
  float SpeedGainOverFrame(const axWindForceTarget& t) {
    // This is a difference of magnitudes, so it equals force * step / mass only while the ball is
    // pushed along its line of flight, as a single ball moving straight away from the emitter is.
    const float before = Speed(t);
    engine.RunFrame();
    return Speed(t) - before;
  }

  Scene& scene() { return engine.GetScene(); }

  Engine engine;
  PhysicsWorld* physics = nullptr;
  axWindForce* wind = nullptr;
  std::vector<SceneObject*> effects;
  std::vector<axWindForceTarget*> targets;
};

TEST_F(WindTest, OneSearchTakesTheFirstTargetsTheQueryReportsUpToTheLimit) {
  Emitter();
  // Fifteen balls in a ring well inside the radius.
  for (int i = 0; i < 15; ++i) {
    // Neighbours on the ring are about 0.5 apart and 0.2 wide, so they don't touch and only the
    // wind moves them.
    const float a = static_cast<float>(i) * 2.0f * math::kPi / 15.0f;
    Target(Vec3(std::cos(a), 0.0f, std::sin(a)) * 1.2f);
  }
  engine.RunFrames(2);
  std::vector<Handle<Collider>> reported(20);
  // The same query is made here by hand, with room for all fifteen, to learn the order in which
  // the emitter's own search should meet them.
  const int n = physics->OverlapSphere(Vec3(0.0f), wind->forceRadius, reported, wind->forceTargetLayerMaks);
  ASSERT_EQ(n, 15);

  wind->StartOneTimeForce(true);
  ASSERT_EQ(wind->forceTargetList.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(wind->forceTargetList[static_cast<std::size_t>(i)].Get(),
              reported[static_cast<std::size_t>(i)]->GetSceneObject().GetComponent<axWindForceTarget>());
  engine.RunFrame();
  // The other five lie inside the radius too but were over the limit, so they stay at rest.
  EXPECT_EQ(PushedCount(), 10);
  // Each pushed ball flies straight out from the emitter, with no falloff.
  for (const auto& h : wind->forceTargetList) {
    const Vec3 out = math::Normalize(h->GetTransform().Position());
    EXPECT_NEAR(math::Dot(math::Normalize(VelocityOf(*h)), out), 1.0f, 1e-3f);
    // 300 * 0.02 / 10 gives 0.6 m/s.
    EXPECT_NEAR(Speed(*h), 300.0f * kStep / kMass, 1e-3f);
  }
}

TEST_F(WindTest, TheColliderBufferBoundsHowManyAreExamined) {
  Emitter();
  // The limit is lifted above the 25 balls, so the 20 found below can only come from the size of
  // the collider buffer. The balls overlap, 0.1 apart and 0.2 wide, so only counts are checked
  // here, not speeds.
  wind->maxForceTargets = 100;
  for (int i = 0; i < 25; ++i) Target(Vec3(-1.2f + 0.1f * static_cast<float>(i), 0.0f, 0.5f));
  engine.RunFrames(2);
  EXPECT_TRUE(wind->FindWindStormTargets());
  EXPECT_EQ(wind->forceTargetList.size(), 20u);
  EXPECT_EQ(wind->forceTargetCollider.size(), 20u);
}

TEST_F(WindTest, ASearchThatFindsNothingKeepsTheLastList) {
  Emitter();
  axWindForceTarget& t = Target(Vec3(1.0f, 0.0f, 0.0f));
  engine.RunFrames(2);
  ASSERT_TRUE(wind->FindWindStormTargets());
  // An inactive ball drops out of the query, yet the failed search below leaves its old entry in
  // the list.
  t.GetSceneObject().SetActive(false);
  engine.RunFrame();
  EXPECT_FALSE(wind->FindWindStormTargets());
  EXPECT_EQ(wind->forceTargetList.size(), 1u);
  // A target gone from the scene is skipped when pushing.
  scene().Destroy(t.GetSceneObject());
  engine.RunFrame();
  wind->ApplyForce();
  EXPECT_EQ(wind->PushCount(), 0u);
}

TEST_F(WindTest, TheChosenPointSetsTheDirectionAndATargetOverheadGetsNoPush) {
  using Type = axWindForceTarget::ForceTargetType;
  Emitter();
  wind->forceRadius = 3.0f;
  // Straight overhead there is no sideways offset from the emitter, and so no sideways direction
  // to push in.
  axWindForceTarget& above = Target(Vec3(0.0f, 1.5f, 0.0f), Type::Pivot);
  // The ball's pivot is to the right of the emitter; what it draws (a child) hangs to the left.
  axWindForceTarget& bounds = Target(Vec3(0.3f, 0.0f, 0.0f), Type::RendererBoundsCenter);
  SceneObject& look = scene().CreateSceneObject("Look", &bounds.GetSceneObject());
  // 0.3 - 0.6 puts the drawn centre at x = -0.3, on the other side of the emitter from the pivot.
  // The sign of the ball's velocity then tells which of the two points was used.
  look.GetTransform().SetLocalPosition(Vec3(-0.6f, 0.0f, 0.0f));
  look.AddComponent<MeshRenderer>(MeshKind::Sphere);
  axWindForceTarget& pivot = Target(Vec3(0.0f, 0.0f, -1.0f), Type::Pivot);
  engine.RunFrames(2);
  EXPECT_NEAR(bounds.Position().x, -0.3f, 1e-4f);
  wind->StartOneTimeForce(false);
  engine.RunFrame();
  EXPECT_LT(Speed(above), 1e-5f);
  EXPECT_LT(VelocityOf(bounds).x, -0.1f);
  EXPECT_LT(VelocityOf(pivot).z, -0.1f);
  EXPECT_TRUE(effects[1]->ActiveSelf());
  EXPECT_FALSE(effects[0]->ActiveSelf());
}

TEST_F(WindTest, MultipliersCompoundDuringAContinuousForceAndAOneTimeForceUsesTheSavedOne) {
  Emitter();
  // Nothing slows the ball, which drifts several metres over the seconds of this test; the wide
  // radius keeps it within reach of the later pushes.
  wind->forceRadius = 50.0f;
  axWindForceTarget& t = Target(Vec3(1.0f, 0.0f, 0.0f));
  engine.RunFrames(2);

  // This would make the force 600, but the one-time start goes back to the saved 300, so the ball
  // gains 0.6 m/s and not 1.2.
  wind->SetForceMultiplier(2.0f);
  wind->StartOneTimeForce(true);
  EXPECT_FLOAT_EQ(wind->force, 300.0f);
  EXPECT_NEAR(SpeedGainOverFrame(t), 300.0f * kStep / kMass, 1e-3f);

  wind->StartContinuousForce(true);
  // Set after the start, the multipliers do count: 300 * 2 * 2 = 1200, a gain of 2.4 m/s.
  wind->SetForceMultiplier(2.0f);
  wind->SetForceMultiplier(2.0f);
  EXPECT_NEAR(SpeedGainOverFrame(t), 0.0f, 1e-5f);                     // the push is made in this frame...
  EXPECT_NEAR(SpeedGainOverFrame(t), 1200.0f * kStep / kMass, 1e-3f);  // ...and felt in the next step
  wind->ResetForce();
  // 0.98 s is 49 frames. Counted from the start, the first push came in frame 1 and the next is
  // due a second later in frame 51, the last of these; frame 52, measured below, feels it.
  engine.RunFor(0.98);
  EXPECT_NEAR(SpeedGainOverFrame(t), 300.0f * kStep / kMass, 1e-3f);
  wind->StopWindForce();
  engine.RunFor(2.0);
  // One push from the one-time force and two from the continuous one; the two seconds after the
  // stop add none.
  EXPECT_EQ(wind->PushCount(), 3u);
}

TEST_F(WindTest, TheTargetLimitMultiplierTruncatesAndStillLetsOneIn) {
  struct Case {
    float multiplier;
    int limit;
    std::size_t taken;
  };
  Emitter();
  for (int i = 0; i < 10; ++i) Target(Vec3(-1.0f + 0.2f * static_cast<float>(i), 0.0f, 0.3f));
  engine.RunFrames(2);
  // 10 * 0.25 = 2.5 is cut to 2, and 10 * 0.05 = 0.5 to 0, yet a limit of 0 still takes one
  // target.
  for (const Case& c : {Case{0.25f, 2, 2u}, Case{0.05f, 0, 1u}, Case{1.0f, 10, 10u}}) {
    SCOPED_TRACE(c.multiplier);
    // Multipliers build on the current limit, so each case has to start again from 10.
    wind->ResetMaxForceTargets();
    wind->SetMaxForceTargetsMultiplier(c.multiplier);
    EXPECT_EQ(wind->maxForceTargets, c.limit);
    ASSERT_TRUE(wind->FindWindStormTargets());
    EXPECT_EQ(wind->forceTargetList.size(), c.taken);
  }
  // Compounds: 10 x 0.5 x 0.5 = 2.5, truncated.
  wind->ResetMaxForceTargets();
  wind->SetMaxForceTargetsMultiplier(0.5f);
  wind->SetMaxForceTargetsMultiplier(0.5f);
  EXPECT_EQ(wind->maxForceTargets, 2);
}

TEST_F(WindTest, ARestartPushesOneFrameLaterThenEveryInterval) {
  Emitter();
  wind->forceRadius = 50.0f;
  Target(Vec3(1.0f, 0.0f, 0.0f));
  engine.RunFrames(2);
  wind->StartContinuousForce(true);
  EXPECT_EQ(wind->PushCount(), 0u);
  engine.RunFrame();
  EXPECT_EQ(wind->PushCount(), 1u);
  engine.RunFor(0.5);
  EXPECT_EQ(wind->PushCount(), 1u);
  // Restarting half way drops the old schedule: a push follows in the next frame, and the one the
  // first run had due at one second never comes.
  wind->StartContinuousForce(true);
  EXPECT_TRUE(wind->IsContinuous());
  engine.RunFrame();
  EXPECT_EQ(wind->PushCount(), 2u);
  // 48 frames after the push is just short of the one second interval; the three frames that
  // follow carry it past.
  engine.RunFor(0.96);
  EXPECT_EQ(wind->PushCount(), 2u);
  engine.RunFor(0.06);
  EXPECT_EQ(wind->PushCount(), 3u);
  // The interval is read once per run: a change waits for the next start.
  wind->continuousForceDelay = 0.1f;
  // Had the new 0.1 s delay taken effect, several more pushes would have come in this half second.
  engine.RunFor(0.5);
  EXPECT_EQ(wind->PushCount(), 3u);
  // Time standing still holds the routine.
  engine.GetTime().SetTimeScale(0.0f);
  // At normal speed 120 frames are 2.4 s, long enough for further pushes.
  engine.RunFrames(120);
  EXPECT_EQ(wind->PushCount(), 3u);
  engine.GetTime().SetTimeScale(1.0f);
  // Disabling stops it and resets the values.
  wind->SetForceMultiplier(3.0f);
  wind->SetEnabled(false);
  EXPECT_FALSE(wind->IsContinuous());
  EXPECT_FLOAT_EQ(wind->force, 300.0f);
}

TEST_F(WindTest, WithoutPhysicalForceTheStartsOnlyShowTheirEffect) {
  Emitter();
  Target(Vec3(1.0f, 0.0f, 0.0f));
  engine.RunFrames(2);
  EXPECT_FALSE(effects[0]->ActiveSelf());  // hidden when the emitter first became active
  EXPECT_FALSE(effects[1]->ActiveSelf());
  wind->usePhysicalForce = false;
  wind->StartOneTimeForce(true);
  wind->StartContinuousForce(false);
  // Longer than the one second interval, so a routine that had started after all would show in the
  // push count.
  engine.RunFor(1.5);
  EXPECT_TRUE(effects[0]->ActiveSelf());
  EXPECT_TRUE(effects[1]->ActiveSelf());
  EXPECT_EQ(wind->PushCount(), 0u);
  EXPECT_FALSE(wind->IsContinuous());
  // Stopping while idle only resets the two values; the effects stay.
  wind->SetForceMultiplier(2.0f);
  wind->SetMaxForceTargetsMultiplier(0.5f);
  wind->StopWindForce();
  EXPECT_FLOAT_EQ(wind->force, 300.0f);
  EXPECT_EQ(wind->maxForceTargets, 10);
  EXPECT_TRUE(effects[0]->ActiveSelf());
  wind->JetActive();
  EXPECT_TRUE(effects[5]->ActiveSelf());
}

TEST_F(WindTest, AMissingEffectObjectIsSkippedWithOneErrorLine) {
  Emitter();
  Target(Vec3(1.0f, 0.0f, 0.0f));
  engine.RunFrames(2);
  wind->onGroundVfx = nullptr;
  LogCapture log;
  wind->StartOneTimeForce(true);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"[AXS-WindForce]onGroundVfx is not set"});
  // A one-time force pushes within the call itself, so no frame is needed before this check.
  EXPECT_EQ(wind->PushCount(), 1u);  // the push itself still happens
}

TEST_F(WindTest, TheLatestEmitterIsTheInstanceAndAGoneOneReadsEmpty) {
  axWindForce& first = Emitter();
  engine.RunFrame();
  EXPECT_EQ(axWindForce::Instance(), &first);
  axWindForce& second = Emitter(Vec3(5.0f, 0.0f, 0.0f));
  engine.RunFrame();
  EXPECT_EQ(axWindForce::Instance(), &second);
  scene().Destroy(second.GetSceneObject());
  engine.RunFrame();
  // The first emitter is still in the scene, but the instance doesn't fall back to it.
  EXPECT_EQ(axWindForce::Instance(), nullptr);
}

TEST_F(WindTest, AnotherEnginesEmitterIsNotThisEnginesInstance) {
  axWindForce& first = Emitter();
  engine.RunFrame();
  Engine other;
  axWindForce& otherWind = other.GetScene().CreateSceneObject("OtherWind").AddComponent<axWindForce>();
  other.RunFrame();
  {
    const EngineScope inOther(other);
    EXPECT_EQ(axWindForce::Instance(), &otherWind);
  }
  const EngineScope inThisEngine(engine);
  EXPECT_EQ(axWindForce::Instance(), &first) << "this engine's flight must find its own emitter";
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

TEST_F(WindTest, SwitchedOffBeforeItsFirstFrameItKeepsTheScenesValues) {
  Emitter();
  wind->force = 500.0f;
  wind->maxForceTargets = 4;
  // Disabling normally puts the saved values back, but before the first frame none have been taken
  // from the scene yet. The 500 and 4 set here must survive it and become the saved values once
  // the emitter is enabled and runs.
  wind->SetEnabled(false);
  engine.RunFrame();
  EXPECT_FLOAT_EQ(wind->force, 500.0f);
  wind->SetEnabled(true);
  engine.RunFrame();
  EXPECT_FLOAT_EQ(wind->originalForce, 500.0f);
  EXPECT_EQ(wind->originalMaxForceTargets, 4);
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

// Who the search takes: a target on a layer outside the mask is left alone, and a target
// component counts only on the collider's own object, not on a parent of it.
TEST_F(WindTest, TheSearchKeepsToTheMaskAndToTheCollidersOwnObject) {
  Emitter();
  wind->forceTargetLayerMaks = LayerMask((1u << 0) | (1u << 8));
  axWindForceTarget& plain = Target(Vec3(1.0f, 0.0f, 0.0f));
  axWindForceTarget& player = Target(Vec3(-1.0f, 0.0f, 0.0f));
  player.GetSceneObject().SetLayer(8);
  axWindForceTarget& outside = Target(Vec3(0.0f, 0.0f, 1.0f));
  outside.GetSceneObject().SetLayer(5);
  // A body whose collider sits on a child: the target is on the parent.
  SceneObject& parent = scene().CreateSceneObject("Cart");
  parent.GetTransform().SetPosition(Vec3(0.0f, 0.0f, -1.0f));
  Rigidbody& cartBody = parent.AddComponent<Rigidbody>();
  cartBody.mass = kMass;
  axWindForceTarget& onParent = parent.AddComponent<axWindForceTarget>();
  SceneObject& wheel = scene().CreateSceneObject("Wheel", &parent);
  wheel.AddComponent<SphereCollider>(0.1f);
  engine.RunFrames(2);

  wind->StartOneTimeForce(true);
  std::vector<const axWindForceTarget*> taken;
  for (const auto& h : wind->forceTargetList) taken.push_back(h.Get());
  const auto has = [&](const axWindForceTarget& t) { return std::find(taken.begin(), taken.end(), &t) != taken.end(); };
  EXPECT_TRUE(has(plain));
  EXPECT_TRUE(has(player));
  EXPECT_FALSE(has(outside)) << "the wind ignored its layer mask";
  EXPECT_FALSE(has(onParent)) << "the wind took a target from a collider's parent";
  engine.RunFrame();
  EXPECT_GT(Speed(plain), 1e-3f);
  EXPECT_GT(Speed(player), 1e-3f);
  EXPECT_LT(Speed(outside), 1e-6f);
  EXPECT_LT(math::Magnitude(cartBody.Velocity()), 1e-6f);
}

// Each push reaches the target's listeners with the force it gave, so a body that steers
// itself can take the push on.
TEST_F(WindTest, EachPushIsReportedWithItsForce) {
  Emitter();
  axWindForceTarget& t = Target(Vec3(1.0f, 0.0f, 0.0f));
  std::vector<Vec3> heard;
  t.OnWindStorm.AddListener([&](Vec3 f) { heard.push_back(f); });
  engine.RunFrames(2);
  wind->StartOneTimeForce(false);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].x, 300.0f, 1e-3f);
  EXPECT_NEAR(heard[0].y, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace vigil
