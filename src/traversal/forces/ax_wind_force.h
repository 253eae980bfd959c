#pragma once
// The wind emitter: pushes the wind targets around it horizontally away from itself, once or
// at an interval, and shows a ground or air effect. It also carries the four effect objects
// that flight switches (side trails, parachute, jet), reached through Instance.
#include <cstdint>
#include <vector>

#include "platform/core/engine_instance.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"
#include "platform/package/action_behaviour.h"
#include "platform/physics/layer_mask.h"
#include "traversal/forces/ax_wind_force_target.h"

namespace vigil {

class Collider;

class axWindForce : public ActionBehaviour {
 public:
  axWindForce();
  ~axWindForce() override;

  // The emitter that became active last; empty once it is gone.
  static axWindForce* Instance() { return instance_.Get(); }

  bool usePhysicalForce = true;
  float forceRadius = 2.0f;
  std::int32_t maxForceTargets = 10;
  float force = 300.0f;
  float continuousForceDelay = 1.0f;
  LayerMask forceTargetLayerMaks{1u};
  std::vector<Handle<axWindForceTarget>> forceTargetList;
  std::vector<Handle<Collider>> forceTargetCollider;
  std::int32_t defaultForceTargetCount = 20;
  Handle<SceneObject> onGroundVfx;
  Handle<SceneObject> onAirVfx;
  Handle<SceneObject> RightVfx;
  Handle<SceneObject> LeftVfx;
  Handle<SceneObject> Parachute;
  Handle<SceneObject> Jet;
  float originalForce = 300.0f;
  std::int32_t originalMaxForceTargets = 10;
  double delaySeconds = 0.0;  // the interval of the running routine

  void StartOneTimeForce(bool fromGround);
  void StartContinuousForce(bool fromGround);
  void StopWindForce();
  void SetForceMultiplier(float multiplier);
  void ResetForce();
  void SetMaxForceTargetsMultiplier(float multiplier);
  void ResetMaxForceTargets();
  void JetActive();
  bool FindWindStormTargets();
  void ApplyForce();
  Routine WindForce();

  bool IsContinuous() const { return IsRoutineRunning(routine_); }
  // How many pushes ApplyForce has given (for the dump and tests).
  std::uint64_t PushCount() const { return pushCount_; }

  // Shows or hides one of the effect objects; an unset one is skipped with one error line
  // naming it, so a half-built scene still plays.
  static void SetEffectActive(const Handle<SceneObject>& effect, bool active, const char* name);

  void Start() override;
  void OnDisable() override;

 private:
  static inline EngineInstance<axWindForce> instance_;
  RoutineHandle routine_;
  std::uint64_t pushCount_ = 0;
};

}  // namespace vigil
