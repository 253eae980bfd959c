// Enemies are seen as a figure on their bones, and their clips read as their names say: a
// punch reaches forward, a hit throws the head back, a death lays the body down.
#include <gtest/gtest.h>

#include "character/ax_shooter_weapon.h"
#include "character/enemy_builder.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_pose.h"
#include "platform/package/package_fixture.h"
#include "platform/render/mesh_renderer.h"

namespace vigil::testing_package {
namespace {

class EnemyFigure : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    EnemySettings s;
    s.position = {2.0f, 0.0f, 3.0f};
    s.yaw = 90.0f;  // facing +x, so "forward" is not the rig's own axis
    s.useNavMesh = false;
    s.withRagdoll = false;
    enemy = BuildEnemy(w.scene(), s).object;
    animator = enemy->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    w.Run(0.2);
  }
  // A bone's place in the enemy's own frame (x right, y up, z forward).
  Vec3 Local(HumanBodyBones bone) const {
    return enemy->GetTransform().InverseTransformPoint(animator->GetBoneTransform(bone)->Position());
  }

  PackageWorld w;
  SceneObject* enemy = nullptr;
  Animator* animator = nullptr;
};

TEST_F(EnemyFigure, PartsRideTheBonesInWarmColours) {
  ASSERT_TRUE(animator->IsHuman());
  EXPECT_NE(enemy->GetComponent<AnimatorPose>(), nullptr);
  // The first part a bone carries ("ChestPart"), if any.
  auto part = [&](HumanBodyBones bone) -> const MeshRenderer* {
    Transform* t = animator->GetBoneTransform(bone);
    if (!t) return nullptr;
    for (std::size_t i = 0; i < t->ChildCount(); ++i)
      if (t->GetChild(i).GetSceneObject().Name() == std::string(HumanBoneName(bone)) + "Part")
        return t->GetChild(i).GetSceneObject().GetComponent<MeshRenderer>();
    return nullptr;
  };
  for (HumanBodyBones bone : {HumanBodyBones::Chest, HumanBodyBones::RightLowerArm, HumanBodyBones::LeftFoot})
    EXPECT_NE(part(bone), nullptr) << HumanBoneName(bone);
  ASSERT_NE(part(HumanBodyBones::Chest), nullptr);
  const Vec4 c = part(HumanBodyBones::Chest)->material.baseColor;
  EXPECT_GT(c.x, c.y + 0.3f);  // red over green and blue
  EXPECT_GT(c.x, c.z + 0.3f);
}

TEST_F(EnemyFigure, ClipsMoveTheLimbsTheWayTheirNamesSay) {
  struct Case {
    const char* state;
    double seconds;  // into the state
    HumanBodyBones bone;
    int axis;      // 0 right, 1 up, 2 forward
    float change;  // at least this far from the guard (sign gives the way)
  } cases[] = {
      {"WeakAttack", 0.23, HumanBodyBones::RightHand, 2, 0.25f},
      {"StrongAttack", 0.6, HumanBodyBones::RightHand, 1, -0.25f},
      {"HitReaction", 0.1, HumanBodyBones::Head, 2, -0.08f},
      {"Death", 1.6, HumanBodyBones::Head, 1, -0.9f},
  };
  for (const Case& c : cases) {
    animator->Play("Idle", 0, 0.0f);
    w.Run(0.1);
    const float before = Local(c.bone)[c.axis];
    animator->Play(c.state, 0, 0.0f);
    w.Run(c.seconds);
    const float moved = Local(c.bone)[c.axis] - before;
    if (c.change > 0.0f) EXPECT_GT(moved, c.change) << c.state;
    else EXPECT_LT(moved, c.change) << c.state;
  }
}

// A gunman's pistol is held in his right hand through aiming, shooting and reloading: the
// grip stays in the palm while the hand moves and the barrel runs along the forearm.
TEST(EnemyPistol, RidesTheRightHandThroughItsClips) {
  PackageWorld w;
  w.Ground();
  EnemySettings s;
  s.kind = EnemySettings::Kind::Shooter;
  s.useNavMesh = false;
  s.withRagdoll = false;
  SceneObject* enemy = BuildEnemy(w.scene(), s).object;
  Animator* animator = enemy->GetComponent<Animator>();
  auto* weapon = enemy->GetComponentInChildren<axShooterWeapon>(true);
  ASSERT_TRUE(animator && weapon);
  ASSERT_NE(weapon->muzzle.Get(), nullptr);
  const Transform* hand = animator->GetBoneTransform(HumanBodyBones::RightHand);
  const Transform* forearm = animator->GetBoneTransform(HumanBodyBones::RightLowerArm);
  ASSERT_TRUE(hand && forearm);
  const int upper = animator->GetLayerIndex("UpperBody");
  float lowest = 1e9f, highest = -1e9f;
  for (const char* state : {"Aim", "Shoot", "Reload"}) {
    animator->Play(state, upper, 0.0f);
    for (int frame = 0; frame < 20; ++frame) {
      w.Run(1.0 / 60.0);
      const Vec3 h = hand->Position();
      EXPECT_LT(glm::length(weapon->GetTransform().Position() - h), 0.08f) << state << " frame " << frame;
      const Vec3 barrel = glm::normalize(weapon->MuzzlePosition() - weapon->GetTransform().Position());
      EXPECT_GT(glm::dot(barrel, glm::normalize(h - forearm->Position())), 0.8f) << state << " frame " << frame;
      lowest = std::min(lowest, h.y);
      highest = std::max(highest, h.y);
    }
  }
  animator->Play("Idle", 0, 0.0f);
  w.Run(0.5);
  lowest = std::min(lowest, hand->Position().y);
  EXPECT_GT(highest - lowest, 0.2f);  // the arm moved, and the gun with it
}

}  // namespace
}  // namespace vigil::testing_package
