#pragma once
// Something held on a humanoid bone (a pistol in the right hand): at start it moves under the
// bone of the nearest animator above it, so it follows every clip that moves the arm.
#include "platform/animation/human_body_bones.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class Animator;
class SceneObject;

// Puts `item` under the bone at this pose in the bone's space. False (item left where it is)
// when the animator has no such bone.
bool AttachToBone(SceneObject& item, const Animator& animator, HumanBodyBones bone, const Vec3& localPosition,
                  const Vec3& localEulerDegrees);

class BoneAttachment : public Component {
 public:
  HumanBodyBones bone = HumanBodyBones::RightHand;
  Vec3 localPosition{0.0f};
  Vec3 localEuler{0.0f};  // degrees

  bool Attached() const { return attached_; }
  void Start() override;

 private:
  bool attached_ = false;
};

}  // namespace vigil
