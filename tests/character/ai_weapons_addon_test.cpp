// The add-on's AI and weapon layers: hooks and idle root motion of the AI motor, the
// shooting rhythm save and restore, aiming without forced strafing, the hand re-scan, the
// holder's instant equip, and one item per equip area.
#include <gtest/gtest.h>

#include "character/ax_ai_companion.h"
#include "character/ax_ai_headtrack.h"
#include "character/ax_ai_motor.h"
#include "character/ax_ai_shooter_manager.h"
#include "character/ax_control_ai.h"
#include "character/ax_control_ai_shooter.h"
#include "character/ax_draw_hide_shooter_weapons.h"
#include "character/ax_equip_area_control.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_shooter_weapon.h"
#include "character/ax_simple_holder.h"
#include "character/ax_third_person_controller.h"
#include "character/enemy_builder.h"
#include "platform/animation/animator_controller.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

// A body for an AI component of type T, with an optional animator.
template <class T>
T& AIBody(PackageWorld& w, std::shared_ptr<const AnimatorController> controller = nullptr, Vec3 at = Vec3(0.0f)) {
  SceneObject& go = w.scene().CreateSceneObject("AI");
  go.SetTag("Enemy");
  go.SetLayer(9);
  go.GetTransform().SetPosition(at);
  go.AddComponent<Rigidbody>().mass = 70.0f;
  // The centre is half the height, 0.9 of 1.8, so the capsule's bottom lies at the object's
  // position and `at` can be given at ground level.
  go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  if (controller) go.AddComponent<Animator>(controller);
  // Added last, so the rigidbody, the collider and any animator are already on the object when T
  // looks for them.
  return go.AddComponent<T>();
}

// Idle carries the body forward by root motion; the walk does not.
std::shared_ptr<const AnimatorController> DriftingIdle() {
  return AnimatorController::LoadFromJson(R"({
    "name": "Drift", "parameters": [{"name": "InputMagnitude", "type": "Float"}],
    "layers": [{"name": "Base Layer", "states": [
      {"name": "Idle", "length": 1, "loop": true, "rootMotion": {"velocity": [0, 0, 1]}},
      {"name": "Walk", "length": 1, "loop": true}]}]})",
                                          "drift");
}

TEST(AxAIMotorTest, IdleFollowsTheAnimatorRootWithoutTheMoveEventMovingFiresIt) {
  PackageWorld w;
  w.Ground();
  axAIMotor& ai = AIBody<axAIMotor>(w, DriftingIdle());
  int moves = 0, updates = 0, lates = 0;
  ai.onAnimatorMove.AddListener([&] { ++moves; });
  ai.onUpdate.AddListener([&] { ++updates; });
  ai.onLateUpdate.AddListener([&] { ++lates; });
  // Lets the body settle before the start position is taken. The update counters are cleared
  // afterwards, but `moves` is not, so its zero below covers these first frames too.
  w.Run(0.2);
  const Vec3 start = ai.GetTransform().Position();
  updates = lates = 0;
  w.engine.RunFrames(60);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(updates, 60);
  EXPECT_EQ(lates, 60);
  // Sixty frames make one second, and the idle's root velocity is 1 along z, so about 1 unit is
  // expected.
  EXPECT_NEAR(ai.GetTransform().Position().z - start.z, 1.0f, 0.1f) << "one second of the idle's root motion";

  ai.SetMovement(kVec3Right, 1.0f);
  w.Run(1.0);
  EXPECT_GT(moves, 30);
  // The idle drifts along z only, so progress along x has to come from the movement input.
  EXPECT_GT(ai.GetTransform().Position().x, 2.0f) << "moved by the run speed";
  // Knocked down: no event, whatever the input says.
  moves = 0;
  // The input set above is never withdrawn, so the flag alone must silence the event.
  ai.ragdolled = true;
  w.Run(0.3);
  EXPECT_EQ(moves, 0);
}

TEST(AxControlAITest, AccessorsAndNoRagdollWithoutAComponent) {
  PackageWorld w;
  w.Ground();
  axControlAIMelee& ai = AIBody<axControlAIMelee>(w);
  w.Run(0.1);
  EXPECT_FALSE(ai.IsRagdolled());
  ai.SetUseNavMeshAgent(true);
  EXPECT_TRUE(ai.useNavMeshAgent);
  // The two masks share no layer, so getters that returned each other's mask would fail.
  ai.detectionLayer = LayerMask::Of(3, 8);
  ai.obstacleLayer = LayerMask::Of(0, 4);
  EXPECT_EQ(ai.GetDetectionLayerMask().value, LayerMask::Of(3, 8).value);
  EXPECT_EQ(ai.GetObstacleLayerMask().value, LayerMask::Of(0, 4).value);
  // The test sets no tags, so this is the default a new AI starts with.
  EXPECT_EQ(ai.GetDetectionTags(), std::vector<std::string>{"Player"});
  // The chain, level by level.
  static_assert(std::is_base_of_v<axHealthController, axAIMotor>);
  // These checks stop the build, not the run. The motor has both the health controller and
  // AIMotorCore among its bases, and melee and shooter both build on the combat class, so a change
  // of base anywhere in the chain shows up here.
  static_assert(std::is_base_of_v<AIMotorCore, axAIMotor>);
  static_assert(std::is_base_of_v<axAIMotor, axControlAI>);
  static_assert(std::is_base_of_v<axControlAI, axControlAICombat>);
  static_assert(std::is_base_of_v<axControlAICombat, axControlAIMelee>);
  static_assert(std::is_base_of_v<axControlAICombat, axControlAIShooter>);
  static_assert(std::is_base_of_v<AIShooterCore, axControlAIShooter>);
  static_assert(std::is_base_of_v<AIWeaponManager, axAIShooterManager>);
  static_assert(std::is_base_of_v<AICompanion, axAICompanion>);
  static_assert(std::is_base_of_v<AIHeadTrack, axAIHeadtrack>);
  static_assert(std::is_base_of_v<axDrawHideMeleeWeapons, axDrawHideShooterWeapons>);
  static_assert(std::is_base_of_v<ShooterWeapon, axShooterWeapon>);
}

TEST(AxControlAIShooterTest, ShootingFrequencySavesAndRestores) {
  // The fields follow the argument order of ChangeShootingFrequency: shooting minimum and maximum,
  // then waiting minimum and maximum. `read` copies the values, so a snapshot does not change with
  // the component.
  struct Timing {
    float minShoot, maxShoot, minWait, maxWait;
  };
  auto read = [](const axControlAIShooter& s) {
    return Timing{s.minTimeShooting, s.maxTimeShooting, s.minShotWaiting, s.maxShotWaiting};
  };
  auto expectTiming = [](const Timing& t, const Timing& e, const char* what) {
    EXPECT_FLOAT_EQ(t.minShoot, e.minShoot) << what;
    EXPECT_FLOAT_EQ(t.maxShoot, e.maxShoot) << what;
    EXPECT_FLOAT_EQ(t.minWait, e.minWait) << what;
    EXPECT_FLOAT_EQ(t.maxWait, e.maxWait) << what;
  };
  PackageWorld w;
  axControlAIShooter& s = AIBody<axControlAIShooter>(w);
  // Before any change the saved rhythm is all zeros.
  s.RestoreShootingFrequency();
  // Restoring has no check for an earlier save: it simply writes the zeros over the current
  // values. Callers have to change the rhythm before they restore it.
  expectTiming(read(s), {0, 0, 0, 0}, "restore before a change");

  // Each value differs from the one ChangeShootingFrequency puts in the same place, so a field
  // that was not saved or not restored cannot pass unnoticed.
  s.minTimeShooting = 1.0f;
  s.maxTimeShooting = 2.0f;
  s.minShotWaiting = 0.5f;
  s.maxShotWaiting = 1.5f;
  s.ChangeShootingFrequency(0.5f, 1.0f, 2.0f, 3.0f);
  expectTiming(read(s), {0.5f, 1.0f, 2.0f, 3.0f}, "changed");
  s.RestoreShootingFrequency();
  expectTiming(read(s), {1.0f, 2.0f, 0.5f, 1.5f}, "restored");

  // Two changes in a row: the second saves the first's values.
  s.ChangeShootingFrequency(0.5f, 1.0f, 2.0f, 3.0f);
  // There is one saved set, not a stack. The first change saved 1, 2, 0.5, 1.5; this one replaces
  // that with 0.5, 1, 2, 3, and the restore below can only return to those. The starting rhythm is
  // lost after two changes.
  s.ChangeShootingFrequency(4.0f, 5.0f, 6.0f, 7.0f);
  s.RestoreShootingFrequency();
  expectTiming(read(s), {0.5f, 1.0f, 2.0f, 3.0f}, "after two changes");
}

TEST(AxControlAIShooterTest, AimingWithoutForcedStrafeAndAStandDownWithoutAWeapon) {
  PackageWorld w;
  w.Ground();
  auto controller = EnemyAnimatorController();
  ASSERT_NE(controller, nullptr);
  axControlAIShooter& ax = AIBody<axControlAIShooter>(w, controller);
  AIControllerShooter& pkg = AIBody<AIControllerShooter>(w, controller, {5.0f, 0.0f, 0.0f});
  // Both classes are reached through their shared base, so they get identical set-ups and a
  // difference in behaviour comes from the class. Each gun is a child of its owner and exists
  // before the first frame runs.
  for (AIShooterCore* s : {static_cast<AIShooterCore*>(&ax), static_cast<AIShooterCore*>(&pkg)}) {
    SceneObject& owner = s->Health().GetSceneObject();
    owner.AddComponent<AIWeaponManager>();
    SceneObject& gun = w.scene().CreateSceneObject("Gun", &owner);
    gun.AddComponent<ShooterWeapon>();
  }
  w.Run(0.1);
  int axAimOn = 0, axAimOff = 0;
  ShooterWeapon* axGun = ax.CurrentWeapon();
  ASSERT_NE(axGun, nullptr);
  axGun->onEnableAim.AddListener([&] { ++axAimOn; });
  axGun->onDisableAim.AddListener([&] { ++axAimOff; });

  // From here no frames are run: the animator updates are called by hand, so the aim events can be
  // counted exactly.
  ax.isAiming = pkg.isAiming = true;
  ax.UpdateShooterAnimator();
  pkg.UpdateShooterAnimator();
  // Same flag, same animator, different outcome: the package's shooter strafes because it aims,
  // while this one leaves strafing as it was.
  EXPECT_FALSE(ax.isStrafing);
  EXPECT_TRUE(pkg.isStrafing);
  EXPECT_EQ(axAimOn, 1);
  EXPECT_TRUE(ax.MotorAnimator()->GetBool("IsAiming"));
  EXPECT_TRUE(ax.MotorAnimator()->GetBool("CanAim"));

  // A reload puts the aim down.
  axGun->ammo = 0;
  // Asserted, because the checks that follow depend on a reload really being under way. The
  // magazine was emptied first so that there is something to load.
  ASSERT_TRUE(axGun->Reload());
  ax.UpdateShooterAnimator();
  EXPECT_TRUE(ax.isReloading);
  EXPECT_EQ(axAimOff, 1);
  EXPECT_FALSE(ax.MotorAnimator()->GetBool("IsAiming"));

  // Without a weapon: reload cleared, both bools false, aim off (no weapon to tell).
  ax.GetWeaponManager()->rightWeapon.Reset();
  ax.UpdateShooterAnimator();
  EXPECT_FALSE(ax.isReloading);
  EXPECT_FALSE(ax.aimEnabled);
  EXPECT_FALSE(ax.MotorAnimator()->GetBool("IsAiming"));
  EXPECT_FALSE(ax.MotorAnimator()->GetBool("CanAim"));
}

TEST(AxAIShooterManagerTest, InitTakesOnlyActiveWeaponsInTheHandsAndAddsTheOwnTagOnce) {
  PackageWorld w;
  auto controller = EnemyAnimatorController();
  ASSERT_NE(controller, nullptr);
  SceneObject& go = w.scene().CreateSceneObject("AI");
  go.SetTag("Enemy");
  Animator& animator = go.AddComponent<Animator>(controller);
  axAIShooterManager& m = go.AddComponent<axAIShooterManager>();
  w.Run(0.05);
  Transform* right = animator.GetBoneTransform(HumanBodyBones::RightHand);
  Transform* left = animator.GetBoneTransform(HumanBodyBones::LeftHand);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  // The guns hang under the hand bones the animator reports, which is where Init looks for them.
  SceneObject& rightGun = w.scene().CreateSceneObject("RightGun", &right->GetSceneObject());
  SceneObject& leftGun = w.scene().CreateSceneObject("LeftGun", &left->GetSceneObject());
  ShooterWeapon& r = rightGun.AddComponent<axShooterWeapon>();
  ShooterWeapon& l = leftGun.AddComponent<axShooterWeapon>();
  rightGun.SetActive(false);
  leftGun.SetActive(false);
  // Both fields are filled by hand with inactive guns, so Init has to clear stale entries and not
  // only fill empty ones.
  m.rightWeapon = &r;
  m.leftWeapon = &l;

  m.Init();
  EXPECT_FALSE(m.rightWeapon);
  EXPECT_FALSE(m.leftWeapon);
  EXPECT_EQ(m.ignoreTags, std::vector<std::string>{"Enemy"});

  // Only the right gun is switched on, so the hands are shown to be judged separately. This
  // further Init also finds the AI's own tag already in ignoreTags and must not add it a second
  // time.
  rightGun.SetActive(true);
  m.Init();
  EXPECT_EQ(m.rightWeapon.Get(), &r);
  EXPECT_FALSE(m.leftWeapon);
  EXPECT_EQ(m.ignoreTags, std::vector<std::string>{"Enemy"});
}

TEST(AxSimpleHolderTest, InstantEquipWithoutAHolderObjectAndTheStartUpChoice) {
  PackageWorld w;
  SceneObject& go = w.scene().CreateSceneObject("Character");
  SceneObject& loose = w.scene().CreateSceneObject("Loose", &go);
  axSimpleHolder& h = go.AddComponent<axSimpleHolder>();
  h.equipOnStart = false;
  // Only the weapon object is given. The holder events are still expected, although there is no
  // holder object to show or hide.
  h.weaponObject = &loose;
  std::vector<std::string> events;
  h.onActiveHolder.AddListener([&] { events.push_back("holder on"); });
  h.onDisableHolder.AddListener([&] { events.push_back("holder off"); });
  h.onActiveWeapon.AddListener([&] { events.push_back("weapon on"); });
  h.onDisableWeapon.AddListener([&] { events.push_back("weapon off"); });
  // Far longer than a start-up equip would need in this test, so the empty event list means that
  // none was scheduled.
  w.Run(1.0);
  EXPECT_FALSE(h.isEquiped) << "equipOnStart off keeps the state";
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(loose.ActiveSelf());

  // Equipping means that the object managed here is put out of sight: `loose` goes inactive when
  // the state turns to equipped and comes back on unequip.
  h.EquipWeaponImmediatly();
  EXPECT_TRUE(h.isEquiped);
  EXPECT_FALSE(loose.ActiveSelf());
  h.UnequipWeaponImmediatly();
  EXPECT_FALSE(h.isEquiped);
  EXPECT_TRUE(loose.ActiveSelf());
  // The first pair comes from the equip and the second from the unequip. In both the holder's
  // event precedes the weapon's, and listeners may rely on that order.
  EXPECT_EQ(events, (std::vector<std::string>{"holder on", "weapon off", "holder off", "weapon on"}));

  // With equipOnStart the holder equips by itself once its delay has passed.
  SceneObject& other = w.scene().CreateSceneObject("Other");
  axSimpleHolder& auto_ = other.AddComponent<axSimpleHolder>();
  // With a delay of 0.3 the holder must still be waiting after 0.1 and be done after 0.1 + 0.4 =
  // 0.5. It has no weapon object, and that does not keep it from equipping.
  auto_.equipDelay = 0.3f;
  w.Run(0.1);
  EXPECT_FALSE(auto_.isEquiped);
  w.Run(0.4);
  EXPECT_TRUE(auto_.isEquiped);
}

TEST(AxEquipAreaControlTest, AnItemStaysInOneSlotOfItsArea) {
  struct Case {
    const char* name;
    std::vector<int> before;  // item id per slot, 0 for empty
    int slot;
    int id;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"same item elsewhere is removed", {7, 0, 3, 7}, 1, 7, {0, 7, 3, 0}},
      {"other items untouched", {3, 0, 4}, 1, 7, {3, 7, 4}},
      {"into the slot that holds it", {7, 0}, 0, 7, {7, 0}},
  };
  for (const Case& c : cases) {
    PackageWorld w;
    SceneObject& go = w.scene().CreateSceneObject("Inventory");
    Inventory& inv = go.AddComponent<Inventory>();
    SceneObject& panel = w.scene().CreateSceneObject("Area", &go);
    EquipSlotArea& area = panel.AddComponent<EquipSlotArea>(static_cast<int>(c.before.size()));
    // A decoy that fails the test if it is ever called. It is set before the control's first
    // frame, so the control must put its own callback in its place, and AddItem below would expose
    // it if it did not.
    area.onPickUpItemCallBack = [](EquipSlotArea&, EquipSlot&) { FAIL() << "replaced at start-up"; };
    axEquipAreaControl& control = panel.AddComponent<axEquipAreaControl>();
    control.area = &area;
    w.Run(0.05);
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      // Slots are filled directly and not through AddItem, so the set-up itself triggers no
      // callback and may hold duplicates, such as the two 7s of the first case.
      if (!c.before[i]) continue;
      area.equipSlots[i].hasItem = true;
      area.equipSlots[i].item.id = c.before[i];
    }
    std::vector<int> removed;
    // Subscribed after the set-up, so the list holds only removals caused by the AddItem under
    // test.
    area.onRemoveItem.AddListener([&](int s) { removed.push_back(s); });
    ASSERT_TRUE(area.AddItem(c.slot, Item{c.id, "x"}));
    std::vector<int> after;
    for (const EquipSlot& s : area.equipSlots) after.push_back(s.hasItem ? s.item.id : 0);
    // In the first case item 7 goes into slot 1 while slots 0 and 3 hold it too: both are emptied,
    // slot 2 keeps its 3, and the result is 0, 7, 3, 0.
    EXPECT_EQ(after, c.after) << c.name;
    // The slot just filled must never be reported as removed. This matters most in the third case,
    // where the item goes into the slot that already holds it.
    for (int s : removed) EXPECT_NE(s, c.slot) << c.name;
    inv.SetOpen(true);  // OnOpen is subscribed and does nothing
    EXPECT_TRUE(inv.isOpen);
  }
}

}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {

TEST(AxAICompanionTest, KeepsNearThePlayerAndLooksAtItsEnemy) {
  PackageWorld w;
  w.Ground();
  w.Player<axThirdPersonController, axShooterMeleeInput>({0.0f, 0.0f, 0.0f});
  EnemySettings s;
  s.name = "Buddy";
  s.tag = "Ally";
  s.layer = 10;
  s.position = {12.0f, 0.0f, 0.0f};
  Enemy buddy = BuildEnemy(w.scene(), s);
  // The companion looks for the tag Enemy on layer 9, so the player it follows is not a target.
  // The full 360 degree view lets it notice a foe behind its back.
  buddy.controller->detectionTags = {"Enemy"};
  buddy.controller->detectionLayer = LayerMask::Layer(9);
  buddy.controller->fieldOfView = 360.0f;
  buddy.object->AddComponent<axAICompanion>().followDistance = 2.5f;
  w.Run(8.0);
  const float d = math::Distance(buddy.object->GetTransform().Position(), w.PlayerPosition());
  // It starts 12 units from the player and has 8 seconds to close in. The limit is the follow
  // distance of 2.5 plus one unit of slack for where it comes to rest.
  EXPECT_LT(d, 3.5f);
  EXPECT_EQ(buddy.controller->currentState, AIControlCore::AIStateType::Follow);

  // An enemy turns up: the companion fights it and its head turns to it.
  EnemySettings foe;
  // Placed relative to where the companion stopped, so the gap is 4 units however close to the
  // player it came to rest.
  foe.position = {buddy.object->GetTransform().Position().x + 4.0f, 0.0f, 0.0f};
  foe.yaw = -90.0f;
  Enemy enemy = BuildEnemy(w.scene(), foe);
  // Leaves the foe no tag to look for, so the test watches the companion's reaction and not a
  // fight started by the other side.
  enemy.controller->detectionTags.clear();
  w.Run(1.0);
  EXPECT_EQ(buddy.controller->currentTarget.Get(), enemy.object);
  const auto* head = buddy.object->GetComponent<axAIHeadtrack>();
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->Head(), nullptr);
  const Vec3 look = head->Head()->Forward();
  const Vec3 toFoe = math::Normalize(enemy.object->GetTransform().Position() - buddy.object->GetTransform().Position());
  // A horizontal dot product of two unit vectors: 0.7 is the cosine of about 46 degrees, so the
  // head has to turn roughly towards the foe, not exactly at it.
  EXPECT_GT(look.x * toFoe.x + look.z * toFoe.z, 0.7f);
}

}  // namespace
}  // namespace vigil::testing_package

#include "character/shot_tracer.h"
#include "platform/render/line_renderer.h"

namespace vigil::testing_package {
namespace {

TEST(ShotTracerTest, EachShotLeavesAShortStreakToWhatItHit) {
  PackageWorld w;
  w.Ground();
  // The wall is centred at z = 6 and 0.2 thick, so its near face is at 5.9, the streak's expected
  // end. It reaches from 0 to 2 in height, and the gun at height 1 hits its middle.
  w.Box("Wall", {0.0f, 1.0f, 6.0f}, {4.0f, 2.0f, 0.2f});
  SceneObject& go = w.scene().CreateSceneObject("Gun");
  go.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
  ShooterWeapon& gun = go.AddComponent<axShooterWeapon>();
  ShotTracer& tracer = go.AddComponent<ShotTracer>();
  w.Run(0.1);
  // The test adds no line renderer itself; it comes with the components above, and it stays
  // invisible until a shot is fired.
  auto* line = go.GetComponent<LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->IsVisible());
  ASSERT_TRUE(gun.Shoot(kVec3Forward, nullptr));
  // The streak is looked at one frame after the shot, while it is still showing; 0.3 seconds later
  // it has to be gone.
  w.engine.RunFrames(1);
  EXPECT_TRUE(tracer.IsShowing());
  EXPECT_TRUE(line->IsVisible());
  EXPECT_NEAR(line->GetPosition(1).z, 5.9f, 0.05f);
  w.Run(0.3);
  EXPECT_FALSE(line->IsVisible());
  // A miss streaks to the end of the range.
  ASSERT_TRUE(gun.Shoot(kVec3Back, nullptr));
  w.engine.RunFrames(1);
  // The gun sits at z = 0 and fires backwards with nothing in the way, so the far end lies at
  // minus its range.
  EXPECT_NEAR(line->GetPosition(1).z, -gun.range, 0.05f);
}

}  // namespace
}  // namespace vigil::testing_package
