#pragma once
// Head tracking: turns the character's head bone toward where the player looks (the view
// direction of the main camera, or a point), within angle limits around the body's
// forward. LateUpdate eases the head there; UpdateHeadTrack aims it at once.
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/role_ref.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class CharacterCamera;
class Transform;

class HeadTrack : public ActionBehaviour {
 public:
  HeadTrack() = default;

  float maxAngleX = 60.0f;  // left/right, degrees
  float maxAngleY = 40.0f;  // up/down, degrees
  float smooth = 10.0f;     // per second
  float headWeight = 1.0f;
  bool useCamera = true;
  bool hasLookTarget = false;
  Vec3 lookTarget{0.0f};
  Handle<CharacterCamera> camera;

  // The rotation the head was last given (world).
  Quat headRotation = kQuatIdentity;

  Transform* Head() const;
  virtual Vec3 LookDirection() const;
  // Aims the head now, without easing.
  virtual void UpdateHeadTrack();
  void SetLookTarget(const Vec3& point) {
    lookTarget = point;
    hasLookTarget = true;
  }

  void Start() override;
  void LateUpdate() override;

 private:
  Quat TargetRotation() const;
  RoleRef<Transform> head_;
};

}  // namespace vigil
