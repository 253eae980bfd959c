#include "game_flow/ai_damage.h"

#include <cmath>
#include <string>

#include "game_flow/scene_reference.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_pose.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/ai_controller.h"
#include "platform/package/damage_info.h"
#include "platform/package/head_track.h"
#include "platform/package/health_component.h"
#include "platform/package/melee_manager.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {

void Disable(Component* c) {
  if (c) c->SetEnabled(false);
}

// A piece the reaction needs: reported when missing, and the reaction goes on without it so
// the character still falls and is still removed.
void DisableRequired(Component* c, const char* field) {
  if (!c) return ReportFieldNotSet("AIDamage", field);
  c->SetEnabled(false);
}

// The component that carries the character's AI levels.
Component* AiOf(const SceneObject& self) {
  for (const auto& c : self.Components())
    if (dynamic_cast<AIControlCore*>(c.get())) return c.get();
  return nullptr;
}

}  // namespace

void AIDamage::OnCollisionEnter(const Collision& collision) {
  if (reacted_ || !collision.sceneObject || !collision.sceneObject->CompareTag(kVehicleTag)) return;
  // A vehicle without a body has no speed to hit with.
  if (!collision.rigidbody) return;
  // The speed it had as it met the character, before the contact slowed it.
  if (!(math::Magnitude(collision.otherVelocity) > kKnockSpeed)) return;
  React(collision.otherVelocity, collision.sceneObject);
}

void AIDamage::React(const Vec3& vehicleVelocity, SceneObject* vehicle) {
  reacted_ = true;
  SceneObject& self = GetSceneObject();
  Destroy(*this);
  if (Rigidbody* rb = self.GetComponent<Rigidbody>()) rb->isKinematic = true;
  if (Collider* col = self.GetComponent<Collider>()) col->SetIsTrigger(true);
  Animator* animator = self.GetComponentInChildren<Animator>(true);
  DisableRequired(animator, "animator");
  // The clips' poser too: it would put the detached hips back at their rest place, now a
  // place in the world (the street's origin), and the body would vanish from the car.
  if (animator) Disable(animator->GetSceneObject().GetComponent<AnimatorPose>());
  if (!aiStateMachine) aiStateMachine = AiOf(self);
  if (!meleeManager) meleeManager = self.GetComponent<MeleeManager>();
  DisableRequired(aiStateMachine.Get(), "aiStateMachine");
  Disable(aiController.Get());
  Disable(meleeAIController.Get());
  Disable(meleeManager.Get());
  DisableRequired(self.GetComponent<Ragdoll>(), "ragdoll");
  Disable(hitDamageParticle.Get());
  DisableRequired(self.GetComponent<HeadTrack>(), "headTrack");
  for (std::size_t i = 0; i < AllCollider.size(); ++i) {
    SceneObject* part = AllCollider[i].Get();
    const std::string field = "AllCollider[" + std::to_string(i) + "]";
    if (!part) {
      ReportFieldNotSet("AIDamage", field);
      continue;
    }
    if (Collider* col = part->GetComponent<Collider>()) col->SetIsTrigger(false);
    else ReportFieldNotSet("AIDamage", field + " collider");
    // The body part's damage receiver is the package behaviour riding on it.
    if (ActionBehaviour* receiver = part->GetComponent<ActionBehaviour>()) receiver->SetEnabled(false);
    else ReportFieldNotSet("AIDamage", field + " damage receiver");
  }
  if (NavMeshAgent* nav = agent.Get()) Destroy(*nav);
  // Bones under the character's own body would be carried by it: the ragdoll leaves the
  // character where it stands and falls on its own, and goes when the character goes.
  if (SceneObject* root = playerRoot.Get();
      root && root != &self && root->GetTransform().IsChildOf(self.GetTransform())) {
    root->GetTransform().SetParent(nullptr, true);
    Destroy(*root, kRemoveDelay);
  }
  DisableRagdoll(true);
  Throw(vehicleVelocity, vehicle);
  // The knock-down is a death: the health level's death event is what the level counts
  // ("OnDead_" is bound to it), once, and not again for a body that was already dead.
  for (const auto& c : self.Components()) {
    auto* health = dynamic_cast<HealthComponent*>(c.get());
    if (!health || health->IsDead()) continue;
    DamageInfo lethal(static_cast<int>(std::ceil(health->currentHealth)) + 1, true);
    lethal.sender = vehicle;
    lethal.damageType = kVehicleTag;
    health->ChangeHealth(-lethal.damageValue);
    break;
  }
  Destroy(self, kRemoveDelay);
}

void AIDamage::Throw(const Vec3& vehicleVelocity, const SceneObject* vehicle) {
  SceneObject* root = playerRoot.Get();
  if (!root || root == &GetSceneObject()) return;
  // The bones leave with the car's speed split between its way and the side the body stood
  // on, lifted and spinning: thrown clear of its path instead of driven down the street.
  const Vec3 flat(vehicleVelocity.x, 0.0f, vehicleVelocity.z);
  const float speed = math::Magnitude(flat);
  const Vec3 along = speed > 1e-3f ? flat / speed : kVec3Zero;
  Vec3 side = math::Cross(kVec3Up, along);
  if (vehicle) {
    const Vec3 off = root->GetTransform().Position() - vehicle->GetTransform().Position();
    if (math::Dot(off, side) < 0.0f) side = -side;
  }
  const Vec3 launch = (along * kThrowShare + side * kSideShare) * speed + kVec3Up * (speed * kLiftShare);
  std::vector<Rigidbody*> bodies;
  root->GetComponentsInChildren<Rigidbody>(bodies);
  for (Rigidbody* rb : bodies) {
    if (rb->isKinematic) continue;
    rb->SetVelocity(launch);
    rb->SetAngularVelocity(math::Cross(kVec3Up, along) * (speed * 0.6f));
  }
}

void AIDamage::DisableRagdoll(bool active) {
  SceneObject* root = playerRoot.Get();
  if (!root) return ReportFieldNotSet("AIDamage", "playerRoot");
  std::vector<Rigidbody*> bodies;
  root->GetComponentsInChildren<Rigidbody>(bodies);
  for (Rigidbody* rb : bodies) rb->isKinematic = !active;
}

}  // namespace vigil
