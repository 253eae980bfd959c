#include "platform/package/head_track.h"

#include "platform/animation/animator.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"

namespace vigil {

void HeadTrack::Start() {
  SceneObject& go = GetSceneObject();
  Transform* head = nullptr;
  if (auto* a = go.GetComponentInChildren<Animator>(true)) head = a->GetBoneTransform(HumanBodyBones::Head);
  if (!head) head = go.GetTransform().Find("Head");
  head_ = head ? RoleRef<Transform>(head->GetSceneObject(), *head) : RoleRef<Transform>();
  if (!camera && useCamera) camera = GetScene().FindObjectOfType<CharacterCamera>();
  headRotation = GetTransform().Rotation();
}

Transform* HeadTrack::Head() const { return head_.Get(); }

Vec3 HeadTrack::LookDirection() const {
  const Transform* head = Head();
  const Vec3 from = head ? head->Position() : GetTransform().Position();
  // An explicit target wins over the camera, and the body's forward is the last resort.
  if (hasLookTarget) return math::Normalize(lookTarget - from);
  if (const CharacterCamera* cam = camera.Get()) return cam->Forward();
  return GetTransform().Forward();
}

Quat HeadTrack::TargetRotation() const {
  const Transform& body = GetTransform();
  Vec3 local = body.InverseTransformDirection(LookDirection());
  if (math::SqrMagnitude(local) == 0.0f) return body.Rotation();
  // Yaw and pitch of the look in the body's frame, clamped to the neck's reach.
  float yaw = std::atan2(local.x, local.z) * math::kRad2Deg;
  const float flat = std::sqrt(local.x * local.x + local.z * local.z);
  // Looking up gives a negative pitch: local (0, 1, 1) yields -45.
  float pitch = -std::atan2(local.y, flat) * math::kRad2Deg;
  // The weight applies after the clamp, so it also shrinks the reach: yaw 90 with limit 60 and
  // weight 0.5 gives 30.
  yaw = math::Clamp(yaw, -maxAngleX, maxAngleX) * headWeight;
  pitch = math::Clamp(pitch, -maxAngleY, maxAngleY) * headWeight;
  return body.Rotation() * math::Euler(pitch, yaw, 0.0f);
}

void HeadTrack::UpdateHeadTrack() {
  headRotation = TargetRotation();
  if (Transform* head = Head()) head->SetRotation(headRotation);
}

void HeadTrack::LateUpdate() {
  // Far from the hero and the camera, out of view or a few pixels tall, nobody sees where
  // the head turns.
  const DetailTier tier = GetEngine().Detail().TierOf(GetTransform().Position(), DetailFocus::kCharacterReach);
  if (tier == DetailTier::FarHidden || tier == DetailTier::Distant) return;
  headRotation = math::Slerp(headRotation, TargetRotation(), smooth * GetTime().DeltaTime());
  if (Transform* head = Head()) head->SetRotation(headRotation);
}

}  // namespace vigil
