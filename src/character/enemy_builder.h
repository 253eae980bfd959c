#pragma once
// Enemies built from code. One call puts a complete enemy into a scene:
//   Rigidbody (70 kg) + CapsuleCollider (0.3 m, 1.8 m)   the body, on layer `layer`, tagged `tag`
//   Animator playing assets/animators/enemy.json         idle/walk/run, attacks, hit, death, aim
//   axControlAIMelee or axControlAIShooter               the AI (motor, control, combat levels)
//   MeleeManager and a WindUpTell (melee) / axAIShooterManager + "<name> Weapon" with axShooterWeapon (shooter),
//                                                        a pistol held on the right hand's bone
//   NavMeshAgent (useNavMeshAgent on)                    paths when the level baked a navmesh
//   Ragdoll, axAIHeadtrack, and the ragdoll's bones: the figure's hips bone with a kinematic
//   Rigidbody, a trigger capsule from feet to head and an axBodyPart (the vehicle knock-down
//   hands it to the simulation); a red humanoid figure on the animator's bones playing the
//   enemy clips (a capsule "<name> Body" when there is no controller), and a ShotTracer on
//   the shooter's weapon
// Its death is the health level's onDead event (fires once): bind a level's enemy counter
// to `controller->onDead`.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

class Animator;
class AnimatorController;
class Scene;
class SceneObject;
class axControlAI;
class axControlAICombat;

struct EnemySettings {
  enum class Kind { Melee, Shooter };
  Kind kind = Kind::Melee;
  std::string name = "Enemy";
  std::string tag = "Enemy";
  int layer = 9;
  Vec3 position{0.0f};
  float yaw = 0.0f;  // degrees
  int maxHealth = 100;
  std::vector<Vec3> waypoints;
  bool useNavMesh = true;
  bool withRagdoll = true;
  // Null: the shared enemy controller from the assets (none if it cannot be loaded).
  std::shared_ptr<const AnimatorController> animator;
  // Adds the AI component when a subclass is wanted; null: the kind's class. It must be a
  // melee controller for Kind::Melee and a shooter controller for Kind::Shooter.
  std::function<axControlAICombat&(SceneObject&)> addController;
};

struct Enemy {
  SceneObject* object = nullptr;
  axControlAI* controller = nullptr;
  axControlAICombat* combat = nullptr;  // the same component, at its combat level
  SceneObject* ragdollRoot = nullptr;   // the hips bone; null without a ragdoll or bones
};

Enemy BuildEnemy(Scene& scene, const EnemySettings& settings);
// The same parts on an object that already stands in the scene (content files place it, with
// its name, tag, layer and transform); `settings` gives the kind, health and the rest.
Enemy ArmEnemy(SceneObject& object, const EnemySettings& settings);

// The hips bone as the root of a ragdoll: a kinematic body and a trigger while the animator
// drives the figure, so it never pushes the character's own capsule. Null without bones.
SceneObject* BuildRagdollBones(Animator& animator, int layer);

// Where a pistol sits in the right hand bone's space: grip in the palm, barrel along the arm.
inline constexpr Vec3 kPistolGrip{0.05f, 0.0f, 0.0f};
inline constexpr Vec3 kPistolGripEuler{0.0f, 90.0f, 0.0f};
// A pistol of boxes (slide and grip, barrel along +z) under `gun`; returns its muzzle object.
SceneObject& BuildPistolModel(SceneObject& gun);

// The enemy controller from the assets, loaded once.
std::shared_ptr<const AnimatorController> EnemyAnimatorController();

}  // namespace vigil
