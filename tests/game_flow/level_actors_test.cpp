// Level actors on the real engine and physics: the waypoint movers' advance rule and routes,
// the walk trigger, vehicles knocking enemies into ragdolls, and the building marker.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/ax_body_part.h"
#include "character/ax_control_ai.h"
#include "character/enemy_builder.h"
#include "game_flow/ai_damage.h"
#include "game_flow/movement.h"
#include "game_flow/trigger_walk.h"
#include "game_flow/way_points.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/package/head_track.h"
#include "platform/package/health_component.h"
#include "platform/package/melee_manager.h"
#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "world/building_colliderchk.h"

namespace vigil::testing_package {
namespace {

// Builds each scene on a fresh PackageWorld. Movers are assembled in code rather than loaded, and
// points_ counts on through a test, so each waypoint object gets its own name even when one test
// builds several routes.
class LevelActorsTest : public ::testing::Test {
 protected:
  SceneObject& Point(Vec3 p) {
    SceneObject& go = w.scene().CreateSceneObject("Point" + std::to_string(points_++));
    go.GetTransform().SetPosition(p);
    return go;
  }
  // The route, speed and start index are filled in after AddComponent returns and before a frame
  // runs, so these tests depend on a mover reading them no earlier than its first frame. A
  // startIndex past the end of the route is passed on unchecked, which one test uses on purpose.
  template <class Mover>
  Mover& MakeMover(Vec3 start, std::vector<Vec3> route, float speed, std::int32_t startIndex = 0) {
    SceneObject& go = w.scene().CreateSceneObject("Mover");
    go.GetTransform().SetPosition(start);
    Mover& m = go.AddComponent<Mover>();
    for (const Vec3& p : route) m.waypoints.push_back(&Point(p));
    m.Speed = speed;
    m.CurrentIndex = startIndex;
    return m;
  }
  PackageWorld w;
  int points_ = 0;
};

// Runs the same four frames against the looping and the one-way mover through their shared base,
// since both must keep the same advance rule.
TEST_F(LevelActorsTest, PointsWithinOneMetreAdvanceOnAlternateFrames) {
  // The first two points both lie within 1 m: the second advance has to wait a frame.
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "WayPoints" : "Movement");
    std::vector<Vec3> route{{0, 0, 0.5f}, {0, 0, 0.9f}, {0, 0, 30}};
    WaypointMover& m = looping ? static_cast<WaypointMover&>(MakeMover<WayPoints>({}, route, 1.0f))
                               : static_cast<WaypointMover&>(MakeMover<Movement>({}, route, 1.0f));
    // Each pair is CurrentIndex and distance_ after a frame. Frame 0 finds point 0 at 0.5 m,
    // advances to 1 and raises the flag; frame 1 only lowers it, although point 1 is already in
    // reach; frame 2 advances to 2; frame 3 lowers it again, and point 2, 30 m away, causes no
    // further advance.
    const std::vector<std::pair<std::int32_t, bool>> expected{{1, true}, {1, false}, {2, true}, {2, false}};
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
      w.engine.RunFrame();
      EXPECT_EQ(m.CurrentIndex, expected[frame].first) << "frame " << frame;
      EXPECT_EQ(m.distance_, expected[frame].second) << "frame " << frame;
    }
    EXPECT_EQ(m.lastIndex, 2);
    EXPECT_EQ(m.targetWaypoint.Get(), m.waypoints[2].Get());
    w.scene().Destroy(m.GetSceneObject());
    w.engine.RunFrame();
  }
}

// At 5 m/s the mover comes within 1 m of the point at z = 5 after about 0.8 s, so 2 s is ample.
// The last index and target are kept on arrival instead of running past the end of the route, and
// the extra second shows that the disabled mover stays put.
TEST_F(LevelActorsTest, MovementWithOneWaypointArrivesAndSwitchesItselfOff) {
  Movement& m = MakeMover<Movement>({0, 0, 0}, {{0, 0, 5}}, 5.0f);
  w.Run(2.0);
  EXPECT_FALSE(m.Enabled());
  EXPECT_EQ(m.CurrentIndex, 0);
  EXPECT_EQ(m.targetWaypoint.Get(), m.waypoints[0].Get());
  // It stopped once it came within 1 m, turned to face the point on the way.
  const Vec3 stopped = m.GetTransform().Position();
  EXPECT_GT(stopped.z, 4.0f - 1e-3f);
  EXPECT_LE(stopped.z, 5.0f);
  w.Run(1.0);
  EXPECT_EQ(m.GetTransform().Position(), stopped);
}

// A mover starts out facing +z, so a first-frame forward.z above 0.99 means it turned by less than
// about 8 degrees towards a point that lies behind it.
TEST_F(LevelActorsTest, MovementTurnsGraduallyAndNeverOvershoots) {
  // A point behind and above: a single frame turns only a little, pitch included.
  Movement& m = MakeMover<Movement>({0, 0, 0}, {{0, 10, -10}, {0, 10, -20}}, 2.0f);
  w.engine.RunFrame();
  const Vec3 fwd = m.GetTransform().Forward();
  EXPECT_GT(fwd.z, 0.99f);  // still almost facing the old way
  // The straight legs are about 14.1 m and 10 m. Less the 1 m arrival radius that is roughly 11.6
  // s at 2 m/s, so 20 s leaves slack for the slow turn.
  w.Run(20.0);
  EXPECT_LT(m.GetTransform().Forward().y, 0.5f);
  EXPECT_GT(m.GetTransform().Forward().z, -1.0f);
  EXPECT_FALSE(m.Enabled());
  EXPECT_LE(math::Distance(m.GetTransform().Position(), Vec3(0, 10, -20)), 1.0f);
}

// Unlike Movement, which pitches towards its point, WayPoints must keep x and z rotation at
// exactly zero. The second point is 2 m higher than the others so that any pitch would show.
TEST_F(LevelActorsTest, WayPointsLoopsTheRouteUprightAndWithoutPause) {
  WayPoints& m = MakeMover<WayPoints>({0, 0, 0}, {{0, 0, 4}, {4, 2, 4}, {4, 0, 0}}, 4.0f);
  std::vector<std::int32_t> visits{m.CurrentIndex};
  int stillFrames = 0;
  // Reading 0, 1, 2, 0, 1 takes four arrivals, over legs of about 4, 4.5, 4.5 and 5.7 m. That is
  // under 19 m, and six seconds at 4 m/s cover 24 m. Only changes of index are recorded, so frames
  // spent on a leg add nothing.
  for (int frame = 0; frame < 6 * 60; ++frame) {
    const Vec3 before = m.GetTransform().Position();
    w.engine.RunFrame();
    if (m.CurrentIndex != visits.back()) visits.push_back(m.CurrentIndex);
    if (m.GetTransform().Position() == before) ++stillFrames;
    const Vec3 euler = m.GetTransform().EulerAngles();
    ASSERT_EQ(euler.x, 0.0f) << "frame " << frame;
    ASSERT_EQ(euler.z, 0.0f) << "frame " << frame;
  }
  ASSERT_GE(visits.size(), 5u);
  EXPECT_EQ(std::vector<std::int32_t>(visits.begin(), visits.begin() + 5), (std::vector<std::int32_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(stillFrames, 0);
  EXPECT_TRUE(m.Enabled());
}

// Index 3 on a route of one point must be reported once, not again in each frame of the half
// second. The start at x = 1 tells standing still apart from being reset to the origin.
TEST_F(LevelActorsTest, MoverWithAStartIndexOutsideItsRouteSaysSoAndStandsStill) {
  LogCapture log;
  WayPoints& m = MakeMover<WayPoints>({1, 0, 0}, {{0, 0, 4}}, 4.0f, 3);
  w.Run(0.5);
  EXPECT_EQ(m.GetTransform().Position(), Vec3(1, 0, 0));
  EXPECT_EQ(log.errors().size(), 1u);
}

// ---- walk trigger ---------------------------------------------------------------------

class WalkTriggerTest : public LevelActorsTest {
 protected:
  // The men stand at x = 10 and 11, well outside the 4 m zone, so they cannot set it off
  // themselves. Their movers start disabled, and the trigger is handed only the two animators, so
  // it has to reach each mover through the man's own object.
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      SceneObject& man = w.scene().CreateSceneObject("Man" + std::to_string(i + 1));
      man.GetTransform().SetPosition({10.0f + i, 0, 0});
      men[i] = &man.AddComponent<Animator>(AnimatorController::LoadAsset("walker"));
      movers[i] = &man.AddComponent<WayPoints>();
      movers[i]->waypoints.push_back(&Point({10.0f + i, 0, 20}));
      movers[i]->Speed = 1.5f;
      movers[i]->SetEnabled(false);
    }
    SceneObject& zone = w.scene().CreateSceneObject("WalkZone");
    zone.AddComponent<BoxCollider>(Vec3(4, 4, 4)).SetIsTrigger(true);
    trigger = &zone.AddComponent<Trigger_Walk>();
    trigger->Man1 = men[0];
    trigger->Man2 = men[1];
  }
  // A body driven into the zone from 10 m away.
  SceneObject& Visitor(const std::string& tag, int layer) {
    SceneObject& go = w.scene().CreateSceneObject("Visitor");
    go.SetTag(tag);
    go.SetLayer(layer);
    // The zone spans z = -2 to 2, so at 10 m/s the capsule touches it after about 0.77 s and has
    // left after about 1.23 s. With no ground in this scene, gravity would pull the body down
    // before it got there.
    go.GetTransform().SetPosition({0, 0, -10});
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.SetVelocity({0, 0, 10});
    go.AddComponent<CapsuleCollider>(0.3f, 1.8f);
    return go;
  }
  Animator* men[2]{};
  WayPoints* movers[2]{};
  Trigger_Walk* trigger = nullptr;
};

TEST_F(WalkTriggerTest, OnlyThePlayerStartsTheWalkersAndLeavingChangesNothing) {
  w.Run(0.1);
  for (Animator* a : men) EXPECT_FALSE(a->GetBool("walk"));
  // The first visitor has neither the tag nor the layer; the second has the player's layer but the
  // wrong tag, which shows that the layer alone is not enough.
  Visitor("Untagged", 0);
  Visitor("Enemy", kPlayerLayer);
  w.Run(2.5);  // through the zone and out again
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(men[i]->GetBool("walk"));
    EXPECT_FALSE(movers[i]->Enabled());
    EXPECT_EQ(men[i]->GetTransform().Position().z, 0.0f);
  }
  // The player enters after about 0.77 s, leaving some 1.7 s of walking at 1.5 m/s, or about 2.6
  // m. The check asks for just 1 m, and the player has left again by then, so leaving must not
  // stop the walkers.
  Visitor("Player", kPlayerLayer);
  w.Run(2.5);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(men[i]->GetBool("walk"));
    EXPECT_TRUE(movers[i]->Enabled());
    EXPECT_GT(men[i]->GetTransform().Position().z, 1.0f);
    EXPECT_TRUE(men[i]->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
  }
}

TEST_F(WalkTriggerTest, AMissingWalkerIsReportedByName) {
  LogCapture log;
  trigger->Man2 = nullptr;
  Visitor("Player", kPlayerLayer);
  w.Run(2.0);
  EXPECT_TRUE(log.Contains("NullReferenceException: Trigger_Walk.Man2 is not set"));
  // Both walk switches come before the movers, so the first walker waits too.
  EXPECT_FALSE(movers[0]->Enabled());
}

// ---- vehicles and ragdolls ------------------------------------------------------------

class VehicleHitTest : public LevelActorsTest {
 protected:
  void SetUp() override {
    w.Ground();
    // A complete melee enemy as the levels build it, given a bone to ragdoll.
    EnemySettings settings;
    settings.position = {0, 0.05f, 0};
    settings.useNavMesh = false;
    const Enemy built = BuildEnemy(w.scene(), settings);
    SceneObject& enemy = *built.object;
    body = enemy.GetComponent<Rigidbody>();
    capsule = enemy.GetComponent<CapsuleCollider>();
    animator = enemy.GetComponent<Animator>();
    ragdoll = enemy.GetComponent<Ragdoll>();
    head = enemy.GetComponent<HeadTrack>();
    ai = built.controller;
    melee = enemy.GetComponent<MeleeManager>();
    agent = enemy.GetComponent<NavMeshAgent>();
    particle = &enemy.AddComponent<ParticleSystem>();
    // The ragdoll's bones as the game builds them: the figure's hips bone.
    ASSERT_NE(built.ragdollRoot, nullptr);
    SceneObject& hips = *built.ragdollRoot;
    hipsBody = hips.GetComponent<Rigidbody>();
    hipsCollider = hips.GetComponent<CapsuleCollider>();
    receiver = hips.GetComponent<axBodyPart>();
    ASSERT_NE(hipsBody, nullptr);
    ASSERT_NE(hipsCollider, nullptr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(hipsBody->isKinematic);
    EXPECT_TRUE(hipsCollider->IsTrigger());
    damage = &enemy.AddComponent<AIDamage>();
    damage->playerRoot = &hips;
    damage->AllCollider.push_back(&hips);
    damage->hitDamageParticle = particle;
    damage->agent = agent;
    agentHandle = agent;
    enemyHandle = &enemy;
    hipsHandle = &hips;
    health = built.combat;
    built.combat->onDead.AddListener([this] { ++deaths; });
    w.Run(0.2);
  }
  // A heavy car 6 m away driving straight at the enemy.
  Rigidbody& Vehicle(float speed, const std::string& tag = "Vehicle", float x = 0.0f) {
    SceneObject& car = w.scene().CreateSceneObject("Car");
    car.SetTag(tag);
    car.GetTransform().SetPosition({x, 0.8f, -6});
    Rigidbody& rb = car.AddComponent<Rigidbody>();
    rb.mass = 1500.0f;
    rb.useGravity = false;
    rb.constraints = RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY;
    car.AddComponent<BoxCollider>(Vec3(1.8f, 1.4f, 4.0f));
    rb.SetVelocity({0, 0, speed});
    return rb;
  }
  bool Knocked() const { return !enemyHandle || !enemyHandle->GetComponent<AIDamage>(); }

  Rigidbody* body = nullptr;
  CapsuleCollider* capsule = nullptr;
  Animator* animator = nullptr;
  Ragdoll* ragdoll = nullptr;
  HeadTrack* head = nullptr;
  Component* ai = nullptr;
  MeleeManager* melee = nullptr;
  NavMeshAgent* agent = nullptr;
  ParticleSystem* particle = nullptr;
  Rigidbody* hipsBody = nullptr;
  CapsuleCollider* hipsCollider = nullptr;
  axBodyPart* receiver = nullptr;
  AIDamage* damage = nullptr;
  Handle<SceneObject> enemyHandle;
  Handle<SceneObject> hipsHandle;
  Handle<NavMeshAgent> agentHandle;
  HealthComponent* health = nullptr;
  int deaths = 0;
};

// One case has the right tag at exactly 10 m/s, so the limit itself must not count; the other is
// three times as fast without the tag. The car's nose starts 4 m away, so both meet the enemy well
// within the second.
TEST_F(VehicleHitTest, TenMetresPerSecondIsNotEnough) {
  for (const auto& [speed, tag] : std::vector<std::pair<float, std::string>>{{10.0f, "Vehicle"}, {30.0f, "Untagged"}}) {
    SCOPED_TRACE(tag);
    Rigidbody& car = Vehicle(speed, tag);
    w.Run(1.0);
    EXPECT_FALSE(Knocked());
    EXPECT_TRUE(animator->Enabled());
    EXPECT_TRUE(hipsBody->isKinematic);
    w.scene().Destroy(car.GetSceneObject());
  }
}

TEST_F(VehicleHitTest, FasterThanTenRagdollsOnceAndRemovesTheCharacterTenSecondsLater) {
  Vehicle(10.5f);
  double hitTime = -1.0;
  for (int frame = 0; frame < 120 && hitTime < 0; ++frame) {
    w.engine.RunFrame();
    if (Knocked()) hitTime = w.engine.GetTime().TimeSinceStart();
  }
  ASSERT_GT(hitTime, 0.0);
  EXPECT_TRUE(body->isKinematic);
  EXPECT_TRUE(capsule->IsTrigger());
  for (Component* off : std::vector<Component*>{animator, ai, melee, ragdoll, particle, head, receiver})
    EXPECT_FALSE(off->Enabled());
  EXPECT_FALSE(hipsCollider->IsTrigger());
  EXPECT_FALSE(hipsBody->isKinematic);  // the bones belong to the simulation now
  EXPECT_FALSE(agentHandle);            // the navigation agent is gone
  // The knock-down is a death the level counts, once.
  EXPECT_TRUE(health->IsDead());
  EXPECT_EQ(deaths, 1);
  // A second, faster car finds no reaction left to run.
  Vehicle(25.0f, "Vehicle", 0.0f);
  float lowest = 10.0f;
  for (int frame = 0; frame < 120; ++frame) {
    w.engine.RunFrame();
    lowest = std::min(lowest, hipsBody->GetTransform().Position().y);
  }
  EXPECT_GT(lowest, 0.0f) << "the bones fell through the ground";
  EXPECT_EQ(deaths, 1);
  w.Run(9.8 - (w.engine.GetTime().TimeSinceStart() - hitTime));
  ASSERT_TRUE(enemyHandle);
  EXPECT_FALSE(hipsBody->isKinematic);
  w.Run(0.4);
  EXPECT_FALSE(hipsHandle);
  EXPECT_FALSE(enemyHandle);
}

TEST_F(VehicleHitTest, MissingPiecesAreReportedAndTheCharacterStillFallsAndGoes) {
  // A bare character: no AI, ragdoll or head tracking to stand down.
  SceneObject& bare = w.scene().CreateSceneObject("Bare");
  // Stands 6 m to the side, so the car sent down x = 6 passes the complete enemy from SetUp, which
  // stays at x = 0.
  bare.GetTransform().SetPosition({6, 0.05f, 0});
  bare.AddComponent<Rigidbody>().constraints = RigidbodyConstraints::FreezeRotation;
  bare.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0, 0.9f, 0));
  bare.AddComponent<Animator>(AnimatorController::LoadAsset("walker"));
  SceneObject& bone = w.scene().CreateSceneObject("Bone", &bare);
  bone.GetTransform().SetLocalPosition({0, 1.0f, 0});
  Rigidbody& boneBody = bone.AddComponent<Rigidbody>();
  boneBody.isKinematic = true;
  AIDamage& reaction = bare.AddComponent<AIDamage>();
  reaction.playerRoot = &bone;
  Handle<SceneObject> bareHandle(&bare);
  w.Run(0.2);
  // Capture begins after the settling time, so the exact list below holds what the hit itself
  // logs. The particle and agent fields are left unset too, and must add no line.
  LogCapture log;
  Vehicle(15.0f, "Vehicle", 6.0f);
  w.Run(1.0);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"NullReferenceException: AIDamage.aiStateMachine is not set",
                                                    "NullReferenceException: AIDamage.ragdoll is not set",
                                                    "NullReferenceException: AIDamage.headTrack is not set"}));
  EXPECT_FALSE(boneBody.isKinematic);
  // The car's nose covers the 4 m in about 0.25 s, so removal falls due at about 10.25 s, inside
  // the 11 s run in total.
  w.Run(10.0);
  EXPECT_FALSE(bareHandle);
}

// ---- building marker ------------------------------------------------------------------

TEST_F(LevelActorsTest, FirstMarkedColliderToLeaveClearsTheBuildingFlag) {
  SceneObject& roof = w.scene().CreateSceneObject("RoofZone");
  roof.AddComponent<BoxCollider>(Vec3(10, 2, 10)).SetIsTrigger(true);
  BuildingColliderchk& mark = roof.AddComponent<BuildingColliderchk>();
  EXPECT_FALSE(mark.IsCollider);
  // Gravity is off so that bodies rest inside the volume until a test gives them a velocity.
  auto body = [&](const char* name, int layer, Vec3 at) -> Rigidbody& {
    SceneObject& go = w.scene().CreateSceneObject(name);
    go.SetLayer(layer);
    go.GetTransform().SetPosition(at);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.useGravity = false;
    go.AddComponent<BoxCollider>(Vec3(0.5f));
    return rb;
  };
  Rigidbody& other = body("Crate", 0, {0, 0, 0});
  w.Run(0.1);
  EXPECT_FALSE(mark.IsCollider);  // layer 0 changes nothing
  Rigidbody& a = body("A", BuildingColliderchk::kMarkedLayer, {-2, 0, 0});
  body("B", BuildingColliderchk::kMarkedLayer, {2, 0, 0});
  w.Run(0.1);
  EXPECT_TRUE(mark.IsCollider);
  // The volume ends at z = 5, so a 0.5 m box is clear of it after 5.25 m, about 0.26 s. The marker
  // is a single flag and not a count, which is why it drops while another marked body is still
  // inside.
  a.SetVelocity({0, 0, 20});  // A leaves, B stays inside
  w.Run(0.5);
  EXPECT_FALSE(mark.IsCollider);
  other.SetVelocity({0, 0, -20});
  w.Run(0.5);
  EXPECT_FALSE(mark.IsCollider);
}

// The marker's volume on a child on the ignore-raycast layer, as the levels build it: the
// building still hears who is inside, and aim rays on the default layers meet the wall.
TEST_F(LevelActorsTest, MarkerVolumeOnAChildTellsItsBuildingAndAimRaysPassIt) {
  // The wall's near face is at z = 12 - 4 = 8 and the volume's at 12 - 4.25 = 7.75. The volume
  // thus reaches 0.25 m out, and a body halted by the wall still touches it.
  SceneObject& tower = w.Box("Tower", {0, 5, 12}, {8, 10, 8}, "FreeClimb");
  BuildingColliderchk& mark = tower.AddComponent<BuildingColliderchk>();
  SceneObject& zone = w.scene().CreateSceneObject("Tower_Marker", &tower);
  zone.SetLayer(kIgnoreRaycastLayer);
  zone.AddComponent<BoxCollider>(Vec3(8.5f, 10.4f, 8.5f)).SetIsTrigger(true);
  zone.AddComponent<BuildingMarkerVolume>();
  SceneObject& body = w.scene().CreateSceneObject("Hero");
  body.SetLayer(BuildingColliderchk::kMarkedLayer);
  body.GetTransform().SetPosition({0, 5, 0});
  Rigidbody& rb = body.AddComponent<Rigidbody>();
  rb.useGravity = false;
  body.AddComponent<BoxCollider>(Vec3(0.5f));
  w.Run(0.1);
  EXPECT_FALSE(mark.IsCollider);

  RaycastHit hit;
  ASSERT_TRUE(w.physics->Raycast({0, 5, 0}, {0, 0, 1}, hit, 50.0f));
  EXPECT_EQ(hit.collider.Get(), tower.GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.point.z, 8.0f, 1e-3f);  // the wall, not the volume at 7.75

  rb.SetVelocity({0, 0, 20});  // into the building's volume, stopped by its wall
  w.Run(0.5);
  EXPECT_TRUE(mark.IsCollider);
  // The hero leaves during this half second, but the exit goes unheard and the flag stays true.
  // Enabling the marker does not recompute it either, so the hero has to go in and come out once
  // more before it clears.
  mark.SetEnabled(false);  // a disabled marker hears nothing
  rb.SetVelocity({0, 0, -20});
  w.Run(0.5);
  EXPECT_TRUE(mark.IsCollider);
  mark.SetEnabled(true);
  rb.SetVelocity({0, 0, 20});
  w.Run(0.5);
  EXPECT_TRUE(mark.IsCollider);
  rb.SetVelocity({0, 0, -20});
  w.Run(0.5);
  EXPECT_FALSE(mark.IsCollider);

  // A volume without a building marker above it says so.
  LogCapture log;
  SceneObject& stray = w.scene().CreateSceneObject("Stray_Marker");
  stray.AddComponent<BoxCollider>(Vec3(1.0f)).SetIsTrigger(true);
  stray.AddComponent<BuildingMarkerVolume>();
  w.Run(0.1);
  EXPECT_TRUE(log.Contains("BuildingMarkerVolume: Stray_Marker has no BuildingColliderchk on its parent"));
}

}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {

// Traffic as the levels place it: a kinematic car driven along its route by WayPoints.
TEST_F(VehicleHitTest, TrafficHitsAtTheSpeedItDrives) {
  struct Case {
    float speed;
    bool knocks;
  };
  // The knocking case must come last: once AIDamage is gone, Knocked() stays true for the rest of
  // the test.
  for (const Case& c : std::vector<Case>{{8.0f, false}, {9.9f, false}, {10.1f, true}}) {
    SCOPED_TRACE(c.speed);
    // A slower car may have shoved the enemy without knocking it down, so each case puts it back
    // in the car's path at rest.
    body->SetPosition({0, 0.05f, 0});
    body->SetVelocity({0, 0, 0});
    SceneObject& car = w.scene().CreateSceneObject("Traffic");
    car.SetTag("Vehicle");
    car.GetTransform().SetPosition({0, 0.8f, -8});
    Rigidbody& rb = car.AddComponent<Rigidbody>();
    // No velocity is set on this body, so the speed judged at the hit has to come from WayPoints
    // moving it.
    rb.isKinematic = true;
    car.AddComponent<BoxCollider>(Vec3(1.8f, 1.4f, 4.0f));
    WayPoints& route = car.AddComponent<WayPoints>();
    // The nose starts 6 m from the enemy, which even 8 m/s covers in 0.75 s. The fastest car
    // drives about 20 m in 2 s and ends near z = 12, so none reaches this point and has to turn.
    route.waypoints.push_back(&Point({0, 0.8f, 30}));
    route.Speed = c.speed;
    w.Run(2.0);
    EXPECT_EQ(Knocked(), c.knocks);
    w.scene().Destroy(car);
    // Gives the destroyed car time to go before the next one is placed on the same spot.
    w.Run(0.1);
  }
}

}  // namespace
}  // namespace vigil::testing_package
