/*
 * Dresses an animator's skeleton in simple meshes. It first makes sure there is a rig and a pose
 * player, then hangs each part under its bone, so moving the bone carries the part along. Sizes
 * are written for a figure 1.8 high and scaled to the requested height. The rig has to come first,
 * because the parts look their bones up in it.
 */
#include "platform/render/humanoid_figure.h"

#include <string>

#include "platform/animation/animator.h"
#include "platform/animation/animator_pose.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

// Meant to run once per animator: parts from an earlier call are not looked for, so a second call
// would hang another set.
int BuildHumanoidFigure(Animator& animator, const FigureLook& look) {
  if (!animator.IsHuman()) {
    const AnimatorController* c = animator.Controller();
    // The controller's own rig wins over the standard one; look.height shapes only the latter.
    animator.BuildRig(c && c->Rig() ? *c->Rig() : HumanoidRig::Standard(look.height));
  }
  SceneObject& owner = animator.GetSceneObject();
  if (!owner.GetComponent<AnimatorPose>()) owner.AddComponent<AnimatorPose>();
  // A height of 0.9 gives 0.5, which halves both the offsets and the sizes.
  const float s = look.height / 1.8f;
  using B = HumanBodyBones;
  int made = 0;
  auto part = [&](B bone, MeshKind kind, Vec3 at, Vec3 size, Vec4 color, float rollDegrees = 0.0f) {
    Transform* b = animator.GetBoneTransform(bone);
    // A rig may lack a bone; its part is then left out and not counted.
    if (!b) return;
    SceneObject& p =
        owner.GetScene().CreateSceneObject(std::string(HumanBoneName(bone)) + "Part", &b->GetSceneObject());
    p.SetLayer(owner.Layer());
    p.GetTransform().SetLocalPosition(at * s);
    p.GetTransform().SetLocalEulerAngles({0.0f, 0.0f, rollDegrees});
    p.GetTransform().SetLocalScale(size * s);
    p.AddComponent<MeshRenderer>(kind, color);
    ++made;
  };
  const Vec4 dark = look.suit * Vec4(0.7f, 0.7f, 0.7f, 1.0f);
  part(B::Hips, MeshKind::Box, {0.0f, -0.01f, 0.0f}, {0.32f, 0.18f, 0.2f}, dark);
  part(B::Spine, MeshKind::Box, {0.0f, 0.08f, 0.0f}, {0.29f, 0.17f, 0.18f}, look.suit);
  part(B::Chest, MeshKind::Box, {0.0f, 0.12f, 0.0f}, {0.38f, 0.27f, 0.22f}, look.suit);
  // The chest's front face is at z = 0.11, and this stripe reaches 0.117, so it stands just clear
  // of it.
  part(B::Chest, MeshKind::Box, {0.0f, 0.12f, 0.112f}, {0.09f, 0.22f, 0.01f}, look.accent);
  part(B::Neck, MeshKind::Cylinder, {0.0f, 0.05f, 0.0f}, {0.08f, 0.1f, 0.08f}, look.skin);
  part(B::Head, MeshKind::Sphere, {0.0f, 0.1f, 0.01f}, {0.22f, 0.25f, 0.23f}, look.skin);
  part(B::Head, MeshKind::Box, {0.0f, 0.12f, 0.1f}, {0.17f, 0.05f, 0.05f}, look.boots);
  for (float side : {-1.0f, 1.0f}) {
    const bool left = side < 0.0f;
    // The capsule mesh is 2 units tall along y, so the roll lays it along the arm. Scaled by 0.14
    // it is 0.28 long, and its centre at 0.14 makes it start at the bone.
    part(left ? B::LeftUpperArm : B::RightUpperArm, MeshKind::Capsule, {side * 0.14f, 0.0f, 0.0f}, {0.1f, 0.14f, 0.1f},
         look.suit, 90.0f);
    part(left ? B::LeftLowerArm : B::RightLowerArm, MeshKind::Capsule, {side * 0.125f, 0.0f, 0.0f},
         {0.085f, 0.125f, 0.085f}, look.suit, 90.0f);
    part(left ? B::LeftHand : B::RightHand, MeshKind::Sphere, {side * 0.05f, 0.0f, 0.0f}, Vec3(0.095f), look.accent);
    part(left ? B::LeftUpperLeg : B::RightUpperLeg, MeshKind::Capsule, {0.0f, -0.21f, 0.0f}, {0.14f, 0.21f, 0.14f},
         dark);
    part(left ? B::LeftLowerLeg : B::RightLowerLeg, MeshKind::Capsule, {0.0f, -0.21f, 0.0f}, {0.11f, 0.21f, 0.11f},
         dark);
    part(left ? B::LeftFoot : B::RightFoot, MeshKind::Box, {0.0f, -0.02f, 0.05f}, {0.11f, 0.07f, 0.25f}, look.boots);
  }
  return made;
}

}  // namespace vigil
