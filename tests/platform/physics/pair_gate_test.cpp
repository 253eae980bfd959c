// Far pairs at rest keep their contacts instead of being tested again each step: the results
// must be exactly those of testing every pair, and anything that moves is tested at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

constexpr float kFar = 400.0f;  // well beyond the near distance from a hero at the origin

// One headless world per run, so two runs of a scene can be compared.
class World : public PhysicsTest {
 public:
  using PhysicsTest::Ball;
  using PhysicsTest::BoxBody;
  using PhysicsTest::Object;
  using PhysicsTest::StaticBox;
  using PhysicsTest::Steps;
  void TestBody() override {}
  // The hero stands at `hero`, no camera: what is far from it is far.
  void HeroAt(const Vec3& hero) {
    engine.Detail().Set(true, hero, false, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 60.0f, 0);
  }
  std::uint64_t Kept() const { return physics->PairTests().kept; }
  std::uint64_t Tested() const { return physics->PairTests().tested; }
  ContactRecorder& TriggerZone(SceneObject& go, const Vec3& size) {
    go.AddComponent<BoxCollider>(size).SetIsTrigger(true);
    return go.AddComponent<ContactRecorder>();
  }
};

// A busy far corner: balls dropping on a floor and on each other, a crate, a kinematic cart
// sweeping through a trigger zone and back, and a ball kept awake at rest the way a
// character's motor keeps its body awake.
struct Trace {
  std::vector<Vec3> positions;  // every body, every step
  std::vector<std::string> events;
  std::uint64_t kept = 0;
};

Trace RunCorner(bool far) {
  World w;
  if (far) w.HeroAt(Vec3(0.0f));
  const Vec3 at(kFar, 0.0f, 0.0f);
  w.StaticBox("Floor", at + Vec3(0.0f, -0.5f, 0.0f), Vec3(40.0f, 1.0f, 40.0f));
  ContactRecorder& zone = w.TriggerZone(w.Object("Zone", at + Vec3(0.0f, 1.0f, 6.0f)), Vec3(3.0f));
  std::vector<Rigidbody*> bodies;
  Rigidbody& awake = w.Ball("Awake", at + Vec3(-4.0f, 0.5f, 0.0f));
  bodies.push_back(&awake);
  for (int i = 0; i < 4; ++i)
    bodies.push_back(&w.Ball("Drop" + std::to_string(i), at + Vec3(0.3f * float(i), 1.0f + 1.2f * float(i), 0.0f)));
  bodies.push_back(&w.BoxBody("Crate", at + Vec3(3.0f, 0.5f, -2.0f), Vec3(1.0f), 5.0f));
  Rigidbody& cart = w.BoxBody("Cart", at + Vec3(0.0f, 1.0f, 12.0f), Vec3(0.8f));
  cart.isKinematic = true;
  ContactRecorder& cartLog = cart.GetSceneObject().AddComponent<ContactRecorder>();
  bodies.push_back(&cart);
  Trace t;
  for (int step = 0; step < 400; ++step) {
    // The cart rests, passes through the zone, rests beyond it, and jumps back into it.
    const float z = step < 100 ? 12.0f : step < 160 ? 12.0f - 0.2f * float(step - 100) : step < 260 ? 0.0f : 6.0f;
    cart.GetTransform().SetPosition(at + Vec3(0.0f, 1.0f, z));
    awake.WakeUp();
    w.Steps(1);
    for (Rigidbody* rb : bodies) t.positions.push_back(rb->GetTransform().Position());
  }
  for (const auto& e : zone.entries) t.events.push_back("zone " + e.kind + " " + e.other);
  for (const auto& e : cartLog.entries) t.events.push_back("cart " + e.kind + " " + e.other);
  t.kept = w.Kept();
  return t;
}

TEST(PairGate, FarPairsGiveExactlyWhatTestingEveryPairGives) {
  const Trace far = RunCorner(true);
  const Trace all = RunCorner(false);
  EXPECT_GT(far.kept, 100u);  // the resting bodies kept their contacts most steps
  EXPECT_EQ(all.kept, 0u);
  ASSERT_EQ(far.positions.size(), all.positions.size());
  for (std::size_t i = 0; i < far.positions.size(); ++i) {
    ASSERT_EQ(far.positions[i].x, all.positions[i].x) << "value " << i;
    ASSERT_EQ(far.positions[i].y, all.positions[i].y) << "value " << i;
    ASSERT_EQ(far.positions[i].z, all.positions[i].z) << "value " << i;
  }
  EXPECT_EQ(far.events, all.events);
  // The cart went through the zone and jumped back into it: enter, exit, enter, each heard
  // by both sides.
  const std::vector<std::string> expected{"zone enter Cart", "zone exit Cart", "zone enter Cart",
                                          "cart enter Zone", "cart exit Zone", "cart enter Zone"};
  EXPECT_EQ(far.events, expected);
}

TEST(PairGate, AFarBodyKeptAwakeAtRestStaysOnItsFloor) {
  World w;
  w.HeroAt(Vec3(0.0f));
  w.StaticBox("Floor", Vec3(kFar, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f));
  Rigidbody& ball = w.Ball("Ball", Vec3(kFar, 0.5f, 0.0f));
  for (int i = 0; i < 50; ++i) {
    ball.WakeUp();
    w.Steps(1);
  }
  const std::uint64_t before = w.Kept();
  for (int i = 0; i < 500; ++i) {
    ball.WakeUp();
    w.Steps(1);
  }
  EXPECT_GT(w.Kept(), before + 400u);
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
  // Pushed, it moves on the floor and stays on it.
  ball.SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  w.Steps(50);
  EXPECT_GT(ball.GetTransform().Position().x, kFar + 0.3f);
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
}

// The pair already overlaps in its bounds but not in its shapes; then one side moves so the
// shapes meet. Whichever side moved, the pair is tested again and the trigger fires.
TEST(PairGate, WhicheverSideMovesTheFarPairIsTestedAgain) {
  for (const bool moveTheZone : {true, false}) {
    SCOPED_TRACE(moveTheZone ? "the static zone moves" : "the kinematic post moves");
    World w;
    w.HeroAt(Vec3(0.0f));
    SceneObject& zoneObject = w.Object("Zone", Vec3(kFar, 0.0f, 0.0f));
    ContactRecorder& zone = w.TriggerZone(zoneObject, Vec3(2.0f));
    // Turned 45 degrees, the post's bounds reach into the zone's while its faces stay clear.
    Rigidbody& post = w.BoxBody("Post", Vec3(kFar + 1.25f, 0.0f, 1.25f), Vec3(0.5f, 2.0f, 0.5f));
    post.isKinematic = true;
    post.GetTransform().SetEulerAngles({0.0f, 45.0f, 0.0f});
    w.Steps(30);
    ASSERT_EQ(zone.Count("enter"), 0);
    const std::uint64_t before = w.Kept();
    w.Steps(5);
    ASSERT_GT(w.Kept(), before);  // at rest and far: kept, not tested
    const Vec3 shift(0.3f, 0.0f, 0.3f);
    if (moveTheZone) zoneObject.GetTransform().SetPosition(zoneObject.GetTransform().Position() + shift);
    else post.GetTransform().SetPosition(post.GetTransform().Position() - shift);
    w.Steps(1);
    EXPECT_EQ(zone.Count("enter"), 1);
  }
}

TEST(PairGate, PairsNearTheHeroAreTestedEveryStep) {
  World w;
  w.HeroAt(Vec3(0.0f));
  w.StaticBox("Floor", Vec3(kFar, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f));
  Rigidbody& ball = w.Ball("Ball", Vec3(kFar, 0.5f, 0.0f));
  for (int i = 0; i < 50; ++i) {
    ball.WakeUp();
    w.Steps(1);
  }
  ASSERT_GT(w.Kept(), 0u);
  // The hero comes to the ball: from then on its pair is tested every step.
  w.HeroAt(Vec3(kFar - 20.0f, 0.0f, 0.0f));
  const std::uint64_t kept = w.Kept(), tested = w.Tested();
  for (int i = 0; i < 20; ++i) {
    ball.WakeUp();
    w.Steps(1);
  }
  EXPECT_EQ(w.Kept(), kept);
  EXPECT_EQ(w.Tested(), tested + 20u);
}

}  // namespace
}  // namespace vigil::test
