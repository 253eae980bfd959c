#pragma once
// Humanoid bones. An animator with a rig owns one child scene object per bone, named after
// the bone ("RightHand"), so weapons, ropes and head tracking can hang things on the hands or
// aim the head through ordinary transforms.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

enum class HumanBodyBones {
  Hips,
  LeftUpperLeg,
  RightUpperLeg,
  LeftLowerLeg,
  RightLowerLeg,
  LeftFoot,
  RightFoot,
  Spine,
  Chest,
  UpperChest,
  Neck,
  Head,
  LeftShoulder,
  RightShoulder,
  LeftUpperArm,
  RightUpperArm,
  LeftLowerArm,
  RightLowerArm,
  LeftHand,
  RightHand,
  LeftToes,
  RightToes,
  LeftEye,
  RightEye,
  Jaw,
  LastBone,
};

inline constexpr int kHumanBoneCount = static_cast<int>(HumanBodyBones::LastBone);

std::string_view HumanBoneName(HumanBodyBones bone);
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name);

struct HumanBoneDef {
  HumanBodyBones bone = HumanBodyBones::Hips;
  // The bone it hangs on; empty means the animator's own object.
  std::optional<HumanBodyBones> parent;
  Vec3 localPosition{0.0f};
};

// Bones in creation order: every parent comes before its children.
struct HumanoidRig {
  std::vector<HumanBoneDef> bones;

  // A plain standing figure `height` metres tall, facing +z, feet at the object's origin.
  static HumanoidRig Standard(float height = 1.8f);
};

}  // namespace vigil
