// The demo bot, its hands: the input it gives the game. Steering (the look axes turned
// towards a point, forward held once it faces it, the run key), aiming the view at a point
// for the rope or the hookshot, the fight frame by frame (take-off, flight, landing, blows),
// and a planned rope throw or hookshot carried out over its phases.
#include <algorithm>
#include <cmath>

#include "app/demo_bot.h"
#include "app/demo_bot_world.h"
#include "app/script_verbs.h"
#include "platform/core/core.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/free_climb.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::app {

using namespace bot;

void DemoBot::Release(InputSink& sink) {
  sink.Axis(AxisId::Vertical, 0.0f);
  sink.Axis(AxisId::Horizontal, 0.0f);
  sink.Axis(AxisId::MouseX, 0.0f);
  sink.Axis(AxisId::MouseY, 0.0f);
  sink.Key(KeyCode::Mouse0, false);
  sink.Key(KeyCode::LeftShift, false);
  sink.Key(KeyCode::Z, false);
  moving_ = sprinting_ = false;
}

void DemoBot::Steer(InputSink& sink, const Vec3& target, bool run, float pitch) {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  if (!player || !cam) return;
  const Vec3 d = target - player->GetTransform().Position();
  const float turn = DeltaDegrees(cam->mouseX, Yaw(d));
  // Mouse motion: the camera turns by the axis times its sensitivity each frame (and its
  // pitch the other way round).
  const float sensitivity = cam->currentState.xMouseSensitivity > 0 ? cam->currentState.xMouseSensitivity : 3.0f;
  const float ySensitivity = cam->currentState.yMouseSensitivity > 0 ? cam->currentState.yMouseSensitivity : 3.0f;
  sink.Axis(AxisId::MouseX, std::fmax(-10.0f, std::fmin(10.0f, turn / sensitivity)));
  const float tilt = pitch - cam->mouseY;
  sink.Axis(AxisId::MouseY, std::fmax(-10.0f, std::fmin(10.0f, -tilt / ySensitivity)));
  const bool facing = std::fabs(turn) < 35.0f;
  if (facing != moving_) {
    sink.Axis(AxisId::Vertical, facing ? 1.0f : 0.0f);
    moving_ = facing;
  }
  if (run != sprinting_) {
    sink.Key(KeyCode::LeftShift, run);
    sprinting_ = run;
  }
}

void DemoBot::Fight(double now, SceneObject& player, InputSink& sink) {
  CountMoves(player);
  const Vec3 here = player.GetTransform().Position();
  // A thug who came for him on foot is dealt with before the next goal, as a player would:
  // the enemies hunt the hero down, so heading for a roof with one at his back is a beating.
  SceneObject* threat = nullptr;
  if (const auto* m = player.GetComponent<MotorControllerCore>(); m && m->isGrounded && !m->customAction)
    threat = CloseThreat(here);
  if (plan_.move != Move::None && FollowPlan(now, player, sink)) return;
  SceneObject* enemy = threat ? threat : Goal();
  if (!enemy) enemy = NextEnemy(here);
  if (!enemy) {
    Release(sink);
    return;
  }
  const Vec3 there = enemy->GetTransform().Position();
  const Vec3 d = there - here;
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  const axFreeFlying* flight = player.GetComponent<axFreeFlying>();
  const bool flying = flight && flight->isOnAction;
  // Up on a roof, or down from one: take off, fly along the view to above it, and drop on it.
  // Walking off a roof towards someone on another one would be a fall.
  bool acrossRoofs = here.y > 2.5f && flat > 6.0f;
  if (here.y > 2.5f) {
    // On his roof it is a walk, however far; a gap between the roofs is a fall, however narrow.
    Bounds box;
    bool climbable = false;
    if (BuildingUnder(engine_, *enemy, box, climbable)) {
      const Vec3 lo = box.Min(), hi = box.Max();
      acrossRoofs = here.x < lo.x || here.x > hi.x || here.z < lo.z || here.z > hi.z || std::fabs(here.y - hi.y) > 1.0f;
    }
  }
  const Ropebehaviour* hook = player.GetComponent<Ropebehaviour>();
  if (hook && hook->state != Ropebehaviour::State::Normal) {
    Release(sink);  // the hook pulls; hands off until it lets go
    return;
  }
  const MotorControllerCore* ground = player.GetComponent<MotorControllerCore>();
  const axGrapplingRope* rope = player.GetComponent<axGrapplingRope>();
  const bool ropeIdle = !rope || rope->grapplingRopeState == axGrapplingRope::GrapplingRopeStateType::None;
  const bool farDownTheStreet = here.y < 1.0f && there.y < 1.0f && flat > 9.0f;
  if (!flying && ropeIdle && ground && ground->isGrounded &&
      (std::fabs(d.y) > 2.5f || acrossRoofs || farDownTheStreet)) {
    const std::vector<SceneObject*>& roofs = RoofEnemies(here);
    Plan plan = ChooseMove(here, *enemy, roofs);
    if (plan.move != Move::None) {
      Release(sink);
      plan_ = plan;
      plan_.since = now;
      goal_ = plan.target;
      FollowPlan(now, player, sink);
      return;
    }
    if (there.y > 2.5f && (std::fabs(d.y) > 2.5f || acrossRoofs) && !Goal()) {
      // Flying: to the roof that leads on best.
      if (SceneObject* next = FlightGoal(here, roofs)) {
        goal_ = next->InstanceId();
        if (next != enemy) return;  // headed there from the next frame
      }
    }
  }
  // A thug far down the street, with fewer roofs ahead than ways across still to show: the
  // flight takes the bot to him.
  const int unused = (ropePulls_ == 0) + (hookshots_ == 0) + (flights_ == 0);
  const bool flyToHim = farDownTheStreet && flights_ == 0 && static_cast<int>(RoofEnemies(here).size()) < unused;
  if (std::fabs(d.y) > 2.5f || acrossRoofs || flying || flyToHim) {
    if (!flying) {
      // Take off from the ground only: a press in mid-air would be the dive of a hard landing.
      const MotorControllerCore* motor = player.GetComponent<MotorControllerCore>();
      if (now - lastToggle_ > 1.0 && motor && motor->isGrounded) {
        sink.Key(KeyCode::Z, true);
        lastToggle_ = now;
      } else {
        sink.Key(KeyCode::Z, false);
      }
      return;
    }
    sink.Key(KeyCode::Z, false);
    // A couple of metres short of it, on its roof: close enough to strike on landing.
    Vec3 back = Vec3(d.x, 0.0f, d.z);
    const float backLen = std::sqrt(back.x * back.x + back.z * back.z);
    back = backLen > 0.1f ? back * (1.8f / backLen) : Vec3(0.0f, 0.0f, 1.8f);
    // Over the roof's edge there is only the street below: then right above the enemy.
    if (landOnTop_) back = Vec3(0.0f);
    Vec3 above = there - back + Vec3(0.0f, 3.0f, 0.0f);
    Bounds roof;
    bool climbable = false;
    if (!landOnTop_ && BuildingUnder(engine_, *enemy, roof, climbable)) {
      // A gunman at his roof's edge: the landing stays on the roof, not in the gap before it,
      // on whichever side of him leaves more roof round the hero (a knock-back at the very
      // edge is a fall).
      const Vec3 lo = roof.Min(), hi = roof.Max();
      const auto room = [&](const Vec3& p) {
        return std::min(std::min(p.x - lo.x, hi.x - p.x), std::min(p.z - lo.z, hi.z - p.z));
      };
      const Vec3 beyond = there + back + Vec3(0.0f, 3.0f, 0.0f);
      if (room(beyond) > room(above)) above = beyond;
      above.x = std::clamp(above.x, lo.x + 1.0f, std::max(lo.x + 1.0f, hi.x - 1.0f));
      above.z = std::clamp(above.z, lo.z + 1.0f, std::max(lo.z + 1.0f, hi.z - 1.0f));
    }
    const Vec3 to = above - here;
    const float toFlat = std::sqrt(to.x * to.x + to.z * to.z);
    const float pitch = -std::atan2(to.y, std::fmax(toFlat, 0.5f)) * 57.2957795f;
    const MotorControllerCore* flightMotor = player.GetComponent<MotorControllerCore>();
    const bool roofBelow = flightMotor && flightMotor->groundDistance < flight->minHardLandingGroundDistance - 2.0f;
    if (toFlat < 1.5f && here.y > there.y + 0.5f && !roofBelow) landOnTop_ = true;
    if (toFlat < 1.5f && here.y > there.y + 0.5f && roofBelow && now - lastToggle_ > 1.0) {
      landOnTop_ = false;
      Release(sink);
      sink.Key(KeyCode::Z, true);  // land where it stands
      lastToggle_ = now;
      return;
    }
    Steer(sink, above, toFlat > 15.0f, std::fmax(-38.0f, std::fmin(60.0f, pitch)));
    if (!moving_) {
      sink.Axis(AxisId::Vertical, 1.0f);
      moving_ = true;
    }
    return;
  }
  if (flat > kMeleeReach) {
    Steer(sink, there, flat > 12.0f, 10.0f);
    sink.Key(KeyCode::Mouse0, false);
    return;
  }
  // In reach: face it and strike, a punch every few tenths of a second.
  Steer(sink, there, false, 10.0f);
  // Right beside him the body may still face the way it came, and it only turns while it
  // moves: a step towards him first when he is well off to the side; within the blow's
  // lock-on cone the punch turns to him by itself.
  const Vec3 ahead = player.GetTransform().Forward();
  if (flat > 0.1f && (d.x * ahead.x + d.z * ahead.z) / flat < 0.4f) {
    sink.Key(KeyCode::Mouse0, false);
    return;
  }
  if (moving_) {
    sink.Axis(AxisId::Vertical, 0.0f);
    moving_ = false;
  }
  if (now - lastAttack_ > 0.35) {
    sink.Key(KeyCode::Mouse0, true);
    lastAttack_ = now;
  } else {
    sink.Key(KeyCode::Mouse0, false);
  }
}

bool DemoBot::AimAt(InputSink& sink, const Vec3& point, float tolerance) {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  if (!cam) return false;
  const Vec3 to = point - cam->Position();
  const float len = std::sqrt(math::SqrMagnitude(to));
  const Vec3 f = cam->Forward();
  if (len < 0.01f) return true;
  // The view's own direction, not the mouse totals: the aim counts where the screen's
  // centre is.
  const float turn = DeltaDegrees(Yaw(f), Yaw(to));
  const float tilt =
      -std::asin(std::clamp(to.y / len, -1.0f, 1.0f)) * kDegrees + std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kDegrees;
  const float xs = cam->currentState.xMouseSensitivity > 0 ? cam->currentState.xMouseSensitivity : 3.0f;
  const float ys = cam->currentState.yMouseSensitivity > 0 ? cam->currentState.yMouseSensitivity : 3.0f;
  // Half the error each frame: the view settles without swinging past.
  sink.Axis(AxisId::MouseX, std::clamp(0.5f * turn / xs, -10.0f, 10.0f));
  sink.Axis(AxisId::MouseY, std::clamp(-0.5f * tilt / ys, -10.0f, 10.0f));
  return std::fabs(turn) < tolerance && std::fabs(tilt) < tolerance;
}

bool DemoBot::FollowPlan(double now, SceneObject& player, InputSink& sink) {
  axGrapplingRope* rope = player.GetComponent<axGrapplingRope>();
  const Ropebehaviour* hook = player.GetComponent<Ropebehaviour>();
  const FreeClimb* climb = player.GetComponent<FreeClimb>();
  const MotorControllerCore* motor = player.GetComponent<MotorControllerCore>();
  const Vec3 here = player.GetTransform().Position();
  auto phase = [&](Phase p) {
    plan_.phase = p;
    plan_.since = now;
    plan_.pressed = false;
  };
  switch (plan_.phase) {
    case Phase::Walk: {
      const float left = Flat(plan_.stand - here);
      // Up on a roof the spot is near its edge: closer, and at a walk.
      if (!plan_.walk || left < (here.y > 2.5f ? 0.4f : 0.8f)) {
        Release(sink);
        phase(Phase::Aim);
        return true;
      }
      if (now - plan_.since > 20.0) {
        Release(sink);
        GiveUp();
        return false;
      }
      Steer(sink, plan_.stand, left > 6.0f && here.y < 2.5f, 10.0f);
      return true;
    }
    case Phase::Aim: {
      if (plan_.move == Move::Rope) {
        if (!rope) {
          GiveUp();
          return false;
        }
        if (!rope->isAiming) {
          // One press of the aim key; the view settles while the crosshair comes up.
          if (!plan_.pressed) Press(sink, KeyCode::T);
          plan_.pressed = true;
          AimAt(sink, plan_.aim, 1.0f);
          if (now - plan_.since > 1.5) {
            Release(sink);
            GiveUp();
            return false;
          }
          return true;
        }
        const bool onIt = AimAt(sink, plan_.aim, 1.0f);
        // The crosshair says the rope would hook there.
        const bool hooks = rope->isValidTarget && NearBuilding(plan_.box, rope->aimPosition) &&
                           math::SqrMagnitude(rope->aimPosition - plan_.aim) < 16.0f;
        if (onIt && hooks) {
          Release(sink);
          Press(sink, KeyCode::Mouse0);
          phase(Phase::Travel);
        } else if (now - plan_.since > 4.0) {
          Release(sink);
          Press(sink, KeyCode::T);  // put the rope away
          GiveUp();
          return false;
        }
        return true;
      }
      // Fired only when what the view's centre is on is the point planned, or for a roof's top,
      // a point of it with room before it: seen flat across, a tenth of a degree moves the
      // point metres along the roof.
      Vec3 seen;
      const bool onRoof = plan_.roof && ViewPoint(seen) && std::fabs(seen.y - plan_.box.Max().y) < 0.3f &&
                          LandsOn(plan_.box, here, seen, kHookShortfall);
      const bool onIt = AimAt(sink, plan_.aim, 0.8f) && (onRoof || InView(plan_.aim));
      if (onIt) {
        Release(sink);
        Press(sink, KeyCode::E);
        phase(Phase::Travel);
      } else if (now - plan_.since > 3.0) {
        Release(sink);
        GiveUp();
        return false;
      }
      return true;
    }
    case Phase::Travel: {
      const bool busy = plan_.move == Move::Rope
                            ? rope && rope->grapplingRopeState != axGrapplingRope::GrapplingRopeStateType::None
                            : hook && hook->state != Ropebehaviour::State::Normal;
      if (busy) {
        plan_.started = true;
        if (now - plan_.since > 12.0 && plan_.move == Move::Hook && !plan_.pressed) {
          Press(sink, KeyCode::E);  // stuck on the way: let go
          plan_.pressed = true;
        }
        return true;
      }
      if (!plan_.started) {
        if (now - plan_.since < 1.0) return true;
        GiveUp();  // the press took nothing
        return false;
      }
      phase(Phase::Climb);
      return true;
    }
    case Phase::Climb: {
      const bool climbing = climb && (climb->dragInfo.inDrag || climb->isClimbingUp);
      const bool grounded = motor && motor->isGrounded;
      plan_.climbed = plan_.climbed || climbing;
      // The pull's end counts as standing until the fall begins: over only once the climb
      // is done, or when none came.
      const bool over = !climbing && grounded && (plan_.climbed || now - plan_.since > 2.0);
      if (over || now - plan_.since > 45.0 || (!plan_.wall && now - plan_.since > 3.0)) {
        Release(sink);
        plan_ = Plan{};
        return false;
      }
      if (!plan_.wall) return true;
      // Into the wall: the climb takes hold and goes up while forward is held.
      sink.Axis(AxisId::Vertical, 1.0f);
      moving_ = true;
      return true;
    }
  }
  return false;
}

}  // namespace vigil::app
