#include "character/enemy_builder.h"

#include "character/ax_ai_headtrack.h"
#include "character/ax_ai_shooter_manager.h"
#include "character/ax_body_part.h"
#include "character/ax_control_ai.h"
#include "character/ax_control_ai_shooter.h"
#include "character/ax_shooter_weapon.h"
#include "character/enemy_health_bar.h"
#include "character/hit_feedback.h"
#include "character/shot_tracer.h"
#include "character/wind_up_tell.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/bone_attachment.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/package/melee_manager.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/humanoid_figure.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

std::shared_ptr<const AnimatorController> EnemyAnimatorController() {
  // The load runs on the first call and its result is kept for the whole run, so a null from a
  // failed load is kept too and is not tried again.
  static const std::shared_ptr<const AnimatorController> controller = AnimatorController::LoadAsset("enemy");
  return controller;
}

SceneObject& BuildPistolModel(SceneObject& gun) {
  Scene& scene = gun.GetScene();
  // Each piece is named after the gun and copies its layer, so the gun's layer must be set before
  // the model is built. A gun called "Enemy Weapon" gets "Enemy Weapon Slide".
  auto piece = [&](const char* suffix, Vec3 at, Vec3 euler, Vec3 size, Vec4 color) -> SceneObject& {
    SceneObject& p = scene.CreateSceneObject(gun.Name() + suffix, &gun);
    p.SetLayer(gun.Layer());
    p.GetTransform().SetLocalPosition(at);
    p.GetTransform().SetLocalEulerAngles(euler);
    if (size.x > 0.0f) {  // the muzzle is a bare point
      p.GetTransform().SetLocalScale(size);
      p.AddComponent<MeshRenderer>(MeshKind::Box, color);
    }
    return p;
  };
  piece(" Slide", {0.0f, 0.055f, 0.05f}, {0.0f, 0.0f, 0.0f}, {0.04f, 0.05f, 0.2f}, {0.17f, 0.18f, 0.21f, 1.0f});
  piece(" Grip", {0.0f, 0.0f, -0.025f}, {-15.0f, 0.0f, 0.0f}, {0.036f, 0.1f, 0.05f}, {0.11f, 0.11f, 0.13f, 1.0f});
  return piece(" Muzzle", {0.0f, 0.055f, 0.16f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {});
}

SceneObject* BuildRagdollBones(Animator& animator, int layer) {
  Transform* hipsBone = animator.GetBoneTransform(HumanBodyBones::Hips);
  if (!hipsBone) return nullptr;
  SceneObject& hips = hipsBone->GetSceneObject();
  hips.SetLayer(layer);
  auto& body = hips.AddComponent<Rigidbody>();
  body.mass = 60.0f;
  body.isKinematic = true;
  body.angularDrag = 0.8f;
  // From the feet to the top of the head, as the figure stands.
  auto& part = hips.AddComponent<CapsuleCollider>(0.25f, 1.75f, Vec3(0.0f, -0.05f, 0.0f));
  part.SetIsTrigger(true);
  part.SetFriction(0.9f);
  hips.AddComponent<axBodyPart>();
  return &hips;
}

Enemy BuildEnemy(Scene& scene, const EnemySettings& s) {
  SceneObject& go = scene.CreateSceneObject(s.name);
  go.SetTag(s.tag);
  go.SetLayer(s.layer);
  go.GetTransform().SetPosition(s.position);
  go.GetTransform().SetEulerAngles({0.0f, s.yaw, 0.0f});
  return ArmEnemy(go, s);
}

Enemy ArmEnemy(SceneObject& go, const EnemySettings& s) {
  Scene& scene = go.GetScene();
  Rigidbody& rb = go.AddComponent<Rigidbody>();
  rb.mass = 70.0f;
  go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  std::shared_ptr<const AnimatorController> controller = s.animator ? s.animator : EnemyAnimatorController();
  Animator* animator = controller ? &go.AddComponent<Animator>(controller) : nullptr;
  if (animator) {
    // A figure on the bones in warm reds, so its clips show: the player reads what it does.
    FigureLook look;
    look.suit = {0.72f, 0.16f, 0.10f, 1.0f};
    look.accent = {0.98f, 0.55f, 0.12f, 1.0f};
    look.boots = {0.22f, 0.08f, 0.06f, 1.0f};
    BuildHumanoidFigure(*animator, look);
  } else {
    // Without an animator there are no bones: a dark red figure of the capsule's size.
    SceneObject& body = scene.CreateSceneObject(s.name + " Body", &go);
    body.SetLayer(s.layer);
    body.GetTransform().SetLocalPosition({0.0f, 0.9f, 0.0f});
    body.GetTransform().SetLocalScale({0.6f, 0.9f, 0.6f});
    body.AddComponent<MeshRenderer>(MeshKind::Capsule, Vec4(0.55f, 0.12f, 0.1f, 1.0f));
  }

  axControlAICombat* ai = nullptr;
  if (s.kind == EnemySettings::Kind::Shooter) {
    ai = s.addController ? &s.addController(go) : &go.AddComponent<axControlAIShooter>();
    auto& manager = go.AddComponent<axAIShooterManager>();
    manager.ignoreTags.push_back(s.tag);
    SceneObject& gun = scene.CreateSceneObject(s.name + " Weapon", &go);
    gun.SetLayer(s.layer);
    gun.GetTransform().SetLocalPosition({0.25f, 1.35f, 0.45f});
    SceneObject& muzzle = BuildPistolModel(gun);
    // In the right hand, barrel along the forearm: the aim and shoot clips point it.
    if (animator) AttachToBone(gun, *animator, HumanBodyBones::RightHand, kPistolGrip, kPistolGripEuler);
    auto& weapon = gun.AddComponent<axShooterWeapon>();
    weapon.hitLayers = LayerMask::Layer(0) | LayerMask::Layer(8);
    weapon.ignoreTags.push_back(s.tag);
    weapon.infiniteAmmo = false;
    weapon.muzzle = &muzzle;
    manager.rightWeapon = &weapon;
    gun.AddComponent<ShotTracer>();
  } else {
    ai = s.addController ? &s.addController(go) : &go.AddComponent<axControlAIMelee>();
    auto& manager = go.AddComponent<MeleeManager>();
    go.AddComponent<WindUpTell>();
    manager.hitLayers = LayerMask::Layer(8);
    manager.ignoreTags.push_back(s.tag);
    manager.unarmedDamage = 10;
  }
  ai->maxHealth = s.maxHealth;
  ai->waypoints = s.waypoints;
  ai->useNavMeshAgent = s.useNavMesh;
  go.AddComponent<NavMeshAgent>();
  SceneObject* bones = nullptr;
  if (s.withRagdoll) {
    go.AddComponent<Ragdoll>();
    bones = animator ? BuildRagdollBones(*animator, s.layer) : nullptr;
  }
  go.AddComponent<axAIHeadtrack>();
  // Before the health bar, which the flash leaves alone.
  go.AddComponent<HitFlash>();
  go.AddComponent<EnemyHealthBar>();
  return Enemy{&go, ai, ai, bones};
}

}  // namespace vigil
