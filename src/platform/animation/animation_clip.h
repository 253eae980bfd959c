#pragma once
// Clips that move a humanoid's limbs: per-bone rotation curves (Euler degrees, z then x then
// y like every rotation in the game) and an optional offset of the hips from their rest
// place, keyed over the normalised time of one pass (0..1), so a clip fits its state's length
// and speed. Between keys the curves are smooth; a looping clip's ends join smoothly too.
//
// A clip set belongs to a controller and names its clips after the controller's states:
// assets/animators/<controller>.clips.json
//   { "clips": { "Walk": { "loop": true,
//                          "bones": { "LeftUpperLeg": [[0, -25, 0, 0], [0.5, 25, 0, 0], ...], ... },
//                          "hips": [[0, 0, 0, 0], [0.25, 0, 0.03, 0], ...] } } }
//   each key is [time, x, y, z]; at most 8 keys per curve. Unknown bones and members are
//   errors, so a misspelt name never goes unnoticed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/animation/human_body_bones.h"
#include "platform/core/animation_curve.h"
#include "platform/core/math.h"

namespace vigil {

template <class T>
class FileCache;

// Rotations of the bones away from their rest pose, and the hips' offset.
struct HumanPose {
  std::array<Quat, kHumanBoneCount> rotation;
  std::array<bool, kHumanBoneCount> animated{};  // a clip keyed this bone
  Vec3 hipsOffset{0.0f};
  bool hipsAnimated = false;
  HumanPose() { rotation.fill(kQuatIdentity); }
};

struct Vec3Curve {
  AnimationCurve x, y, z;
  Vec3 Evaluate(float t) const { return {x.Evaluate(t), y.Evaluate(t), z.Evaluate(t)}; }
};

struct AnimationClip {
  std::string name;
  std::int32_t nameHash = 0;
  bool loop = true;
  std::vector<std::pair<HumanBodyBones, Vec3Curve>> bones;
  bool hasHips = false;
  Vec3Curve hips;

  // The pose at normalised time t of a pass (looping clips wrap, others hold their ends).
  void Sample(float normalizedTime, HumanPose& out) const;
};

class AnimationClipSet {
 public:
  static std::shared_ptr<const AnimationClipSet> LoadFromJson(std::string_view json, std::string_view source);
  static std::shared_ptr<const AnimationClipSet> LoadFile(const std::filesystem::path& path);
  // assets/animators/<name>.clips.json under the asset folder; plain names only.
  static std::shared_ptr<const AnimationClipSet> LoadAsset(std::string_view name);
  // Files loaded so far, by path: each file is parsed once while its text stays the same.
  static FileCache<AnimationClipSet>& Cache();

  // The clip for a state, by the hash of its short name; null for a state without one.
  const AnimationClip* Find(std::int32_t stateHash) const;
  const AnimationClip* Find(std::string_view stateName) const;
  const std::vector<AnimationClip>& Clips() const { return clips_; }

 private:
  friend class AnimationClipReader;
  void BuildIndex();
  std::vector<AnimationClip> clips_;
  // (name hash, clip index) sorted by hash, then by index: every character asks each frame.
  std::vector<std::pair<std::int32_t, std::uint32_t>> index_;
};

// Mixes b into a by weight w (0 keeps a, 1 gives b), bone by bone; a bone only one side
// animates blends against the rest pose.
void BlendPose(HumanPose& a, const HumanPose& b, float w);

}  // namespace vigil
