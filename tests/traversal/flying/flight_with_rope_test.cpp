// Taking off while the real grappling rope is busy.
#include <gtest/gtest.h>

#include "character/ax_time.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/rope_fixture.h"

namespace vigil::testing_rope {
namespace {

TEST(FlightWithRope, ATakeOffWhileAimingEndsTheRopeWhenAllowed) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    RopeWorld r;
    axTime::Bind(&r.w.engine.GetTime());
    r.w.Box("Wall", {0.0f, 5.0f, 15.5f}, {20.0f, 10.0f, 1.0f});
    r.Build();
    auto& fly = r.w.player->AddComponent<axFreeFlyingShooter>();
    fly.allowFromGrapplingRope = allowed;
    r.w.Run(0.1);
    Counter cancelled;
    cancelled.Bind(r.rope->OnCancelAction);
    r.w.Play("0 tap T");
    r.w.Run(0.2);
    ASSERT_EQ(r.rope->GrapplingRopeState(), State::Aiming);
    r.w.Play("0 tap Z");
    r.w.engine.RunFrame();
    EXPECT_EQ(fly.IsOnAction(), allowed);
    EXPECT_EQ(r.rope->GrapplingRopeState(), allowed ? State::None : State::Aiming);
    EXPECT_EQ(cancelled.count, allowed ? 1 : 0);
    if (allowed) {
      // The rope let go of strafing and the crosshair; flight has the motor now.
      EXPECT_FALSE(r.hud.crosshair->isAimActive);
      EXPECT_TRUE(r.cc->lockMovement);
      r.w.Run(0.5);
      EXPECT_TRUE(fly.IsOnAction());
    }
    axTime::Bind(nullptr);
  }
}

}  // namespace
}  // namespace vigil::testing_rope
