/*
 * Converts between bone values and names through one index-ordered table, and builds a default
 * skeleton as parent-relative offsets scaled to a requested height.
 */
#include "platform/animation/human_body_bones.h"

#include <array>

namespace vigil {
namespace {

// Indexed by the enum's integer value, so the order must match HumanBodyBones. A list that is too
// short still compiles and leaves empty names at the end.
constexpr std::array<std::string_view, kHumanBoneCount> kNames = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg",  "RightLowerLeg", "LeftFoot",     "RightFoot",
    "Spine",        "Chest",         "UpperChest",    "Neck",          "Head",          "LeftShoulder", "RightShoulder",
    "LeftUpperArm", "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",      "RightHand",    "LeftToes",
    "RightToes",    "LeftEye",       "RightEye",      "Jaw",
};

}  // namespace

// A value outside the table gives an empty view instead of an out-of-bounds read.
std::string_view HumanBoneName(HumanBodyBones bone) {
  const int i = static_cast<int>(bone);
  return i >= 0 && i < kHumanBoneCount ? kNames[static_cast<std::size_t>(i)] : std::string_view{};
}

// Linear search for an exact, case-sensitive match: "LeftHand" gives index 18, "lefthand" gives
// nullopt.
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name) {
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (kNames[static_cast<std::size_t>(i)] == name) return static_cast<HumanBodyBones>(i);
  return std::nullopt;
}

HumanoidRig HumanoidRig::Standard(float height) {
  using B = HumanBodyBones;
  // Proportions of a 1.8 m figure; everything scales with the height.
  const float s = height / 1.8f;
  // Offsets add up along the parent chain: the head sits at 0.95 + 0.10 + 0.15 + 0.12 + 0.13 +
  // 0.10 = 1.55 m for height 1.8, and at 0.775 m for height 0.9, where s is 0.5.
  auto v = [s](float x, float y, float z) { return Vec3(x, y, z) * s; };
  HumanoidRig rig;
  // Each row holds a bone, its parent and its offset from that parent. Parents come before their
  // children, so a single forward pass can link them; keep that order when adding rows. Left bones
  // use negative x, and only the hips have no parent.
  rig.bones = {
      {B::Hips, std::nullopt, v(0.0f, 0.95f, 0.0f)},
      {B::Spine, B::Hips, v(0.0f, 0.10f, 0.0f)},
      {B::Chest, B::Spine, v(0.0f, 0.15f, 0.0f)},
      {B::UpperChest, B::Chest, v(0.0f, 0.12f, 0.0f)},
      {B::Neck, B::UpperChest, v(0.0f, 0.13f, 0.0f)},
      {B::Head, B::Neck, v(0.0f, 0.10f, 0.0f)},
      {B::Jaw, B::Head, v(0.0f, -0.02f, 0.08f)},
      {B::LeftEye, B::Head, v(-0.03f, 0.07f, 0.09f)},
      {B::RightEye, B::Head, v(0.03f, 0.07f, 0.09f)},
      {B::LeftShoulder, B::UpperChest, v(-0.05f, 0.10f, 0.0f)},
      {B::RightShoulder, B::UpperChest, v(0.05f, 0.10f, 0.0f)},
      {B::LeftUpperArm, B::LeftShoulder, v(-0.12f, 0.0f, 0.0f)},
      {B::RightUpperArm, B::RightShoulder, v(0.12f, 0.0f, 0.0f)},
      {B::LeftLowerArm, B::LeftUpperArm, v(-0.28f, 0.0f, 0.0f)},
      {B::RightLowerArm, B::RightUpperArm, v(0.28f, 0.0f, 0.0f)},
      {B::LeftHand, B::LeftLowerArm, v(-0.25f, 0.0f, 0.0f)},
      {B::RightHand, B::RightLowerArm, v(0.25f, 0.0f, 0.0f)},
      {B::LeftUpperLeg, B::Hips, v(-0.09f, -0.05f, 0.0f)},
      {B::RightUpperLeg, B::Hips, v(0.09f, -0.05f, 0.0f)},
      {B::LeftLowerLeg, B::LeftUpperLeg, v(0.0f, -0.42f, 0.0f)},
      {B::RightLowerLeg, B::RightUpperLeg, v(0.0f, -0.42f, 0.0f)},
      {B::LeftFoot, B::LeftLowerLeg, v(0.0f, -0.42f, 0.0f)},
      {B::RightFoot, B::RightLowerLeg, v(0.0f, -0.42f, 0.0f)},
      {B::LeftToes, B::LeftFoot, v(0.0f, -0.05f, 0.12f)},
      {B::RightToes, B::RightFoot, v(0.0f, -0.05f, 0.12f)},
  };
  return rig;
}

}  // namespace vigil
