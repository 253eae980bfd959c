#pragma once
// The aiming crosshair on the heads-up display: a centre marker and a target marker. It
// tells validity only through its four events (the scene binds colours or images to them);
// in world-point mode the target marker follows a point and both swell while moving.
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/input_binding.h"
#include "platform/ui/rect_transform.h"

namespace vigil {

class Camera;
class CharacterCamera;
class MotorControllerCore;
class HealthComponent;

class axScreenCrosshair : public ActionBehaviour {
 public:
  axScreenCrosshair() = default;

  Handle<RectTransform> aimCenter;
  Handle<RectTransform> aimTarget;
  bool aimCenterToTarget = false;
  bool scaleAimWithMovement = true;
  float scaleWithMovement = 2.0f;
  float smothChangeScale = 2.0f;
  float movementSensitity = 0.1f;
  Event<> onEnableAim;
  Event<> onDisableAim;
  Event<> onCheckvalidAim;
  Event<> onCheckInvalidAim;
  Handle<Camera> mainCamera;  // the engine's main camera
  // The character's view, used to place markers when the scene has no main camera.
  Handle<CharacterCamera> characterCamera;
  Handle<RectTransform> canvas;
  bool isAimActive = false;
  bool isValid = false;
  Vec2 sizeDeltaTarget{0.0f};
  Vec2 sizeDeltaCenter{0.0f};

  // The character's controller, read for its movement input.
  MotorControllerCore* Controller() const { return ccOwner_ ? cc_ : nullptr; }

  void Init(MotorControllerCore* cc);
  void SetActiveAim(bool value);
  void SetAimToCenter(bool validPoint);
  void SetAimToWordPosition(const Vec3& wordPosition, bool validPoint);

  void Start() override { ReadLayout(); }

 private:
  Vec3 WorldToViewportPoint(const Vec3& world, bool& ok) const;
  // The markers' sizes as laid out; read once, before the first use, because scenes built in
  // code set the markers after adding this component.
  void ReadLayout();
  bool layoutRead_ = false;
  MotorControllerCore* cc_ = nullptr;
  Handle<HealthComponent> ccOwner_;
  InputBinding mouseX_{"Mouse X"};
  InputBinding mouseY_{"Mouse Y"};
};

}  // namespace vigil
