#include "platform/animation/animator_pose.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/scene_object.h"

namespace vigil {

void AnimatorPose::Start() {
  animator_ = GetSceneObject().GetComponent<Animator>();
  if (!clips && animator_ && animator_->Controller()) {
    std::string name = animator_->Controller()->Name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    const std::filesystem::path file = AnimatorController::DefaultAssetRoot() / "animators" / (name + ".clips.json");
    if (std::filesystem::exists(file, ec)) clips = AnimationClipSet::LoadAsset(name);
  }
}

void AnimatorPose::Update() {
  if (animator_ && animator_->DetailTierNow() != DetailTier::Near) {
    if (animator_->DetailTierNow() == DetailTier::FarHidden) return;
    if (animator_->UpdateCount() == appliedUpdate_) return;  // the playback stood still: so does the pose
  }
  Apply();
}

void AnimatorPose::Apply() {
  if (!animator_) animator_ = GetSceneObject().GetComponent<Animator>();
  if (!animator_ || !clips || !animator_->IsHuman()) return;
  appliedUpdate_ = animator_->UpdateCount();
  ++applyCount_;
  const AnimatorRuntime& rt = animator_->Runtime();
  pose_ = HumanPose{};
  for (int li = 0; li < rt.LayerCount(); ++li) {
    const AnimatorStateInfo cur = rt.GetCurrentAnimatorStateInfo(li);
    const AnimationClip* a = clips->Find(cur.shortNameHash);
    const AnimationClip* b = nullptr;
    float blend = 0.0f;
    AnimatorStateInfo nxt;
    if (rt.IsInTransition(li)) {
      nxt = rt.GetNextAnimatorStateInfo(li);
      b = clips->Find(nxt.shortNameHash);
      blend = rt.GetAnimatorTransitionInfo(li).normalizedTime;
    }
    if (li > 0 && !a && !b) continue;
    layer_ = HumanPose{};
    if (a) a->Sample(cur.normalizedTime, layer_);
    if (b || (li == 0 && rt.IsInTransition(li))) {
      next_ = HumanPose{};
      if (b) b->Sample(nxt.normalizedTime, next_);
      BlendPose(layer_, next_, blend);
    }
    if (li == 0) {
      pose_ = layer_;
      continue;
    }
    // An upper layer overrides only what it animates, by its weight.
    const float w = math::Clamp01(rt.GetLayerWeight(li));
    for (std::size_t i = 0; i < pose_.rotation.size(); ++i) {
      if (!layer_.animated[i]) continue;
      pose_.rotation[i] = glm::slerp(pose_.rotation[i], layer_.rotation[i], w);
      pose_.animated[i] = true;
    }
    if (layer_.hipsAnimated) {
      pose_.hipsOffset += (layer_.hipsOffset - pose_.hipsOffset) * w;
      pose_.hipsAnimated = true;
    }
  }
  for (int i = 0; i < kHumanBoneCount; ++i) {
    const auto bi = static_cast<std::size_t>(i);
    // Bones no clip keys now or last time are left to whoever else turns them (head tracking).
    if (!pose_.animated[bi] && !wrote_[bi]) continue;
    wrote_[bi] = pose_.animated[bi];
    // The rig's bones rest unrotated, so the clip's rotation is the bone's own.
    if (Transform* t = animator_->GetBoneTransform(static_cast<HumanBodyBones>(i)))
      t->SetLocalRotation(pose_.rotation[bi]);
  }
  if (Transform* hips = animator_->GetBoneTransform(HumanBodyBones::Hips); hips && (pose_.hipsAnimated || wroteHips_)) {
    if (!haveRest_) {
      hipsRest_ = hips->LocalPosition();
      haveRest_ = true;
    }
    hips->SetLocalPosition(hipsRest_ + pose_.hipsOffset);
    wroteHips_ = pose_.hipsAnimated;
  }
}

}  // namespace vigil
