#pragma once
// Moves a humanoid's bones from the clips of the states its animator plays. Each update it
// samples, layer by layer, the current state's clip at its normalised time, mixes in the next
// state's clip by the progress of a running transition, and lays each upper layer over the
// layers below by the layer's weight (only on the bones that layer's clips key). States
// without a clip hold the rest pose on the base layer and leave the bones alone above it.
//
// Place it on the animator's object after the Animator, so its update sees this frame's
// playback; bone transforms are written before any after-update hook (ropes read the hands
// there).
#include <cstdint>
#include <memory>

#include "platform/animation/animation_clip.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class Animator;

class AnimatorPose : public Component {
 public:
  AnimatorPose() = default;
  explicit AnimatorPose(std::shared_ptr<const AnimationClipSet> set) : clips(std::move(set)) {}

  // The clips; when empty at first activity, assets/animators/<controller name in lower
  // case>.clips.json is loaded if it exists.
  std::shared_ptr<const AnimationClipSet> clips;

  // The pose of the last update (for tests and tools).
  const HumanPose& LastPose() const { return pose_; }
  // Samples and applies now (normally each update does it).
  void Apply();

  void Start() override;
  // Far from the hero and the camera the pose follows the animator's thinned updates, and
  // out of view it is not worked out at all: nothing there shows it.
  void Update() override;
  std::uint64_t ApplyCount() const { return applyCount_; }

 private:
  Animator* animator_ = nullptr;
  Vec3 hipsRest_{0.0f};
  bool haveRest_ = false;
  bool wroteHips_ = false;
  HumanPose pose_, layer_, next_;
  std::array<bool, kHumanBoneCount> wrote_{};
  std::uint64_t appliedUpdate_ = 0;  // the animator's update count at the last Apply
  std::uint64_t applyCount_ = 0;
};

}  // namespace vigil
