/*
 * Start searches for an animator from the parent upward and hands it to AttachToBone, which does
 * the reparenting and posing.
 */
#include "platform/animation/bone_attachment.h"

#include <string>

#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

bool AttachToBone(SceneObject& item, const Animator& animator, HumanBodyBones bone, const Vec3& localPosition,
                  const Vec3& localEulerDegrees) {
  Transform* b = animator.GetBoneTransform(bone);
  if (!b) return false;
  Transform& t = item.GetTransform();
  // Reparent first: both local setters below are relative to the current parent, which must
  // already be the bone.
  t.SetParent(b, false);
  t.SetLocalPosition(localPosition);
  t.SetLocalEulerAngles(localEulerDegrees);
  return true;
}

void BoneAttachment::Start() {
  // After a success another Start changes nothing; after a failure it searches again.
  if (attached_) return;
  SceneObject& self = GetSceneObject();
  Transform* parent = self.GetTransform().Parent();
  // Starting at the parent leaves out an Animator on this object itself.
  const Animator* animator = parent ? parent->GetSceneObject().GetComponentInParent<Animator>() : nullptr;
  attached_ = animator && AttachToBone(self, *animator, bone, localPosition, localEuler);
  if (!attached_)
    Log::Error("BoneAttachment: " + self.Name() + " has no " + std::string(HumanBoneName(bone)) +
               " bone above it to hold on to");
}

}  // namespace vigil
