// Actions that take the motor over (a free climb, a generic action) and what ends them: the
// climb being switched off or removed, and a knock-down in the middle of either.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/package/free_climb.h"
#include "platform/package/generic_action.h"
#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"

namespace vigil::testing_package {
namespace {

// A player holding on halfway up a climbable building whose face is at z = 1.
FreeClimb& StartClimbing(PackageWorld& w) {
  w.Box("Building", {0.0f, 3.0f, 4.0f}, {8.0f, 6.0f, 6.0f}, "FreeClimb");
  FreeClimb& climb = w.player->AddComponent<FreeClimb>();
  w.Run(0.2);
  w.Teleport({0.0f, 0.0f, 0.6f});
  w.Run(0.1);
  EXPECT_TRUE(climb.TryEnterClimb());
  w.Play("0 down W\n1 up W");
  w.Run(1.0);
  EXPECT_TRUE(climb.dragInfo.inDrag);
  EXPECT_GT(w.PlayerPosition().y, 1.0f);
  return climb;
}

TEST(ClimbEndTest, ClimbSwitchedOffOrRemovedLetsGoOfTheWall) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    PackageWorld w;
    w.Ground();
    w.Player();
    FreeClimb& climb = StartClimbing(w);
    int exits = 0;
    climb.OnExitClimb.AddListener([&] { ++exits; });
    if (destroy) w.scene().Destroy(climb);
    else climb.SetEnabled(false);
    w.Run(2.0);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(w.motor->customAction);
    EXPECT_FALSE(w.motor->disableCheckGround);
    EXPECT_TRUE(w.player->GetComponent<Rigidbody>()->useGravity);
    EXPECT_LT(w.PlayerPosition().y, 0.1f) << "fell back to the street";
    EXPECT_TRUE(w.motor->isGrounded);
  }
}

// A knock-down ends whatever the player was doing; the body tumbles, and afterwards nothing
// holds the motor.
TEST(KnockDownTest, EndsTheRunningActionTumblesAndGetsUpFree) {
  enum class Doing { Nothing, ShortAction, LongAction, Climbing };
  for (Doing doing : {Doing::Nothing, Doing::ShortAction, Doing::LongAction, Doing::Climbing}) {
    SCOPED_TRACE(static_cast<int>(doing));
    PackageWorld w;
    w.Ground();
    w.Player();
    Ragdoll& ragdoll = w.player->AddComponent<Ragdoll>();
    ragdoll.ragdollTime = 2.0f;
    GenericAction& action = w.player->AddComponent<GenericAction>();
    TriggerGenericAction& trigger = w.scene().CreateSceneObject("Lever").AddComponent<TriggerGenericAction>();
    trigger.animationDuration = doing == Doing::ShortAction ? 0.1f : 10.0f;
    FreeClimb* climb = nullptr;
    if (doing == Doing::Climbing) {
      climb = &StartClimbing(w);
    } else {
      w.Run(0.2);
      if (doing != Doing::Nothing) action.TriggerAction(trigger);
    }
    DamageInfo hit(5);
    hit.activeRagdoll = true;
    w.motor->Health().TakeDamage(hit);
    ASSERT_TRUE(ragdoll.isActive);
    EXPECT_FALSE(action.isPlayingAnimation);
    if (climb) {
      EXPECT_FALSE(climb->dragInfo.inDrag);
    }
    float lowestUp = 1.0f;
    for (int i = 0; i < 60; ++i) {
      w.engine.RunFrame();
      lowestUp = std::min(lowestUp, w.player->GetTransform().Up().y);
      if (ragdoll.isActive) {
        EXPECT_TRUE(w.motor->customAction) << "frame " << i;
      }
    }
    EXPECT_LT(lowestUp, 0.7f) << "it went over";
    w.Run(5.0);
    EXPECT_FALSE(ragdoll.isActive);
    EXPECT_FALSE(w.motor->customAction);
    EXPECT_FALSE(w.motor->disableCheckGround);
    EXPECT_FALSE(action.isPlayingAnimation);
    EXPECT_TRUE(w.motor->isGrounded);
  }
}

}  // namespace
}  // namespace vigil::testing_package
