#pragma once
// The third-person orbit camera. It sits on the camera's own scene object and follows a
// target (the player): the view orbits a pivot `height` above the target at `defaultDistance`
// behind it, shifted `right` to the side. Named states hold those numbers plus the field of
// view and the look limits; switching state blends to the new numbers at the state's
// `smooth` rate, or jumps at once. A sphere cast from the pivot keeps the view in front of
// walls of `cullingLayer`.
//
// The transform of this object is the view: its forward is the view direction. The
// projection (field of view, aspect) is the camera's own, so a world point can be mapped to
// viewport coordinates (0..1, bottom-left origin) without a renderer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

// Room reserved in the strings that hold a state's name, so switching between the built-in
// states (the longest is 18 characters) copies into place instead of allocating.
inline constexpr std::size_t kCameraStateNameCapacity = 32;

struct CameraState {
  CameraState() = default;
  explicit CameraState(std::string name) : Name(std::move(name)) {}
  std::string Name;
  float forward = -1.0f;  // -1 behind the pivot
  float right = 0.35f;    // side offset in metres
  float defaultDistance = 2.5f;
  float minDistance = 0.5f;
  float maxDistance = 4.0f;
  float height = 1.4f;
  float smooth = 10.0f;  // blend rate per second when switching to this state
  float xMouseSensitivity = 3.0f;
  float yMouseSensitivity = 3.0f;
  float xMinLimit = -360.0f;
  float xMaxLimit = 360.0f;
  float yMinLimit = -40.0f;
  float yMaxLimit = 80.0f;
  float fov = 60.0f;
  float cullingHeight = 0.2f;
  float cullingMinDist = 0.1f;
  bool useZoom = false;
};

class CharacterCamera : public Component {
 public:
  CharacterCamera();

  // Settings
  Handle<SceneObject> mainTarget;
  std::vector<CameraState> CameraStateList;
  std::uint32_t cullingLayer = 1u;
  float clipPlaneMargin = 0.1f;
  float cullingRadius = 0.2f;
  float aspect = 16.0f / 9.0f;
  float nearClipPlane = 0.1f;
  float farClipPlane = 1000.0f;
  bool lockCamera = false;

  // State
  std::string currentStateName = "Default";
  CameraState currentState;  // the blended numbers in use
  CameraState lerpState;     // the state being blended to
  float mouseX = 0.0f;       // yaw, degrees
  float mouseY = 0.0f;       // pitch, degrees
  float distance = 2.5f;     // after collision avoidance
  bool isInit = false;

  void Init();
  void SetMainTarget(SceneObject* target);
  // Switches to a named state; unknown names keep the current state and return false.
  bool ChangeState(std::string_view stateName, bool hasSmooth);
  const CameraState* FindState(std::string_view stateName) const;
  // Look input (axis units); sensitivity and pitch limits come from the current state.
  void RotateCamera(float x, float y);
  // Turns the view so that its centre ray (the crosshair) passes through `point`: the view
  // sits `right` beside the target's head, so it looks parallel to head-to-point, not along it.
  void AimAt(const Vec3& point);
  // Moves the view for this frame; LateUpdate calls it with the frame interval.
  void CameraMovement(float deltaTime);
  // Yaw-only rotation of the view: the basis for camera-relative movement.
  Quat PlanarRotation() const { return math::Euler(0.0f, mouseX, 0.0f); }

  Vec3 Position() const;
  Vec3 Forward() const;
  Vec3 Right() const;
  Vec3 Up() const;
  float FieldOfView() const { return currentState.fov; }
  // x, y in 0..1 over the viewport (bottom-left origin); z is the depth along the view in
  // metres, negative behind the camera.
  Vec3 WorldToViewportPoint(const Vec3& world) const;

  void Start() override;
  void LateUpdate() override;

 private:
  float CollisionDistance(const Vec3& pivot, const Vec3& direction, float wanted) const;
};

}  // namespace vigil
