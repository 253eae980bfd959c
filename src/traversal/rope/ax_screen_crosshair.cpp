/*
 * Moves and scales the aim markers and raises an event when the aim turns valid or invalid. Init
 * supplies the controller and the cameras, and ReadLayout supplies the base sizes that all scaling
 * starts from. SetAimToCenter and SetAimToWordPosition are the two ways to place the target
 * marker. They share isValid, so switching between them raises no event unless validity changes.
 */
#include "traversal/rope/ax_screen_crosshair.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/health_component.h"
#include "platform/render/camera.h"

namespace vigil {

void axScreenCrosshair::ReadLayout() {
  // A later read could take a marker that is already swollen as its base size.
  if (layoutRead_) return;
  layoutRead_ = true;
  canvas = GetSceneObject().GetComponent<RectTransform>();
  if (RectTransform* c = aimCenter.Get()) sizeDeltaCenter = c->sizeDelta;
  if (RectTransform* t = aimTarget.Get()) sizeDeltaTarget = t->sizeDelta;
}

void axScreenCrosshair::Init(MotorControllerCore* cc) {
  cc_ = cc;
  // cc_ is a plain pointer, so Controller() hands it out only while this handle is set.
  ccOwner_ = cc ? &cc->Health() : nullptr;
  mainCamera = Camera::Main(GetScene());
  CharacterCamera* view = nullptr;
  if (cc) {
    if (auto* input = cc->Health().GetSceneObject().GetComponent<CharacterInput>()) view = input->MainCamera();
  }
  if (!view) view = GetScene().FindObjectOfType<CharacterCamera>();
  characterCamera = view;
  isValid = true;
}

Vec3 axScreenCrosshair::WorldToViewportPoint(const Vec3& world, bool& ok) const {
  ok = true;
  if (const Camera* cam = mainCamera.Get()) return cam->WorldToViewportPoint(world);
  if (const CharacterCamera* view = characterCamera.Get()) return view->WorldToViewportPoint(world);
  ok = false;
  return kVec3Zero;
}

void axScreenCrosshair::SetActiveAim(bool value) {
  if (value == isAimActive) return;
  isAimActive = value;
  if (!value) {
    onDisableAim.Invoke();
    return;
  }
  // Each aim starts as valid without an event, so a first invalid point counts as a change and is
  // reported.
  isValid = true;
  onEnableAim.Invoke();
}

void axScreenCrosshair::SetAimToCenter(bool validPoint) {
  ReadLayout();
  if (validPoint != isValid) {
    isValid = validPoint;
    if (validPoint) onCheckvalidAim.Invoke();
    else onCheckInvalidAim.Invoke();
  }
  RectTransform* target = aimTarget.Get();
  RectTransform* center = aimCenter.Get();
  if (target && center) {
    target->anchoredPosition = center->anchoredPosition;
    target->sizeDelta = sizeDeltaTarget;
  }
}

void axScreenCrosshair::SetAimToWordPosition(const Vec3& wordPosition, bool validPoint) {
  ReadLayout();
  // An invalid point leaves the markers where they were: the change is reported once, and repeats
  // return quietly.
  if (validPoint != isValid) {
    isValid = validPoint;
    if (validPoint) {
      onCheckvalidAim.Invoke();
    } else {
      onCheckInvalidAim.Invoke();
      return;
    }
  } else if (!validPoint) {
    return;
  }
  RectTransform* target = aimTarget.Get();
  RectTransform* center = aimCenter.Get();
  if (!target || !center) return;
  const RectTransform* own = canvas.Get();
  bool seen = false;
  const Vec3 v = WorldToViewportPoint(wordPosition, seen);
  if (!seen || !own) return;
  const Vec2 size = own->LocalRect().size;
  // Turns a 0 to 1 viewport position into an offset from the canvas centre: 0.75 on a width of
  // 1920 gives 1440 - 960 = 480.
  const Vec2 pos{v.x * size.x - size.x * 0.5f, v.y * size.y - size.y * 0.5f};
  if (aimCenterToTarget) center->anchoredPosition = pos;
  target->anchoredPosition = pos;

  // The share of the remaining size gap closed this frame: 2 * 0.02 = 0.04. The clamp keeps a long
  // frame from overshooting.
  const float k = math::Clamp01(smothChangeScale * GetTime().DeltaTime());
  bool moving = false;
  if (scaleAimWithMovement) {
    const MotorControllerCore* cc = Controller();
    moving = (cc && math::Magnitude(cc->input) > movementSensitity) || mouseX_.GetAxis() > movementSensitity ||
             mouseY_.GetAxis() > movementSensitity;
  }
  const float factor = moving ? scaleWithMovement : 1.0f;
  // A marker laid out at 40 heads for 80 while moving, and at k = 0.04 its first step reaches
  // 41.6.
  center->sizeDelta += (sizeDeltaCenter * factor - center->sizeDelta) * k;
  target->sizeDelta += (sizeDeltaTarget * factor - target->sizeDelta) * k;
}

}  // namespace vigil
