/*
 * Holds two characters idle until an object tagged "Player" enters the trigger, then sets them
 * walking. Start clears the walk switch on both animators; OnTriggerEnter sets it and enables the
 * movers. Each helper returns false after logging a missing piece, which ends the sequence there.
 */
#include "game_flow/trigger_walk.h"

#include <string>

#include "game_flow/scene_reference.h"
#include "game_flow/way_points.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"

namespace vigil {

bool Trigger_Walk::SetWalk(const Handle<Animator>& man, const char* field, bool walk) {
  Animator* animator = man.Get();
  if (!animator) {
    ReportFieldNotSet("Trigger_Walk", field);
    return false;
  }
  animator->SetBool(kWalkParameter, walk);
  return true;
}

bool Trigger_Walk::StartMover(const Handle<Animator>& man, const char* field) {
  Animator* animator = man.Get();
  if (!animator) {
    ReportFieldNotSet("Trigger_Walk", field);
    return false;
  }
  // The mover is looked up on the animator's own object, so both components must sit together.
  WayPoints* mover = animator->GetSceneObject().GetComponent<WayPoints>();
  if (!mover) {
    Log::Error("NullReferenceException: Trigger_Walk: no WayPoints on " + animator->GetSceneObject().Name());
    return false;
  }
  mover->SetEnabled(true);
  return true;
}

void Trigger_Walk::Start() {
  if (!SetWalk(Man1, "Man1", false)) return;
  SetWalk(Man2, "Man2", false);
}

void Trigger_Walk::OnTriggerEnter(Collider& other) {
  if (!other.GetSceneObject().CompareTag("Player")) return;
  // Both animator references are proven set before either mover is enabled.
  if (!SetWalk(Man1, "Man1", true) || !SetWalk(Man2, "Man2", true)) return;
  if (!StartMover(Man1, "Man1")) return;
  StartMover(Man2, "Man2");
}

}  // namespace vigil
