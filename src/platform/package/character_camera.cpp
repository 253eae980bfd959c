#include "platform/package/character_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"

namespace vigil {
namespace {

CameraState MakeState(const char* name, float distance, float height, float right, float fov, float smooth = 10.0f) {
  CameraState s{name};
  s.defaultDistance = distance;
  s.height = height;
  s.right = right;
  s.fov = fov;
  s.smooth = smooth;
  return s;
}

void Blend(CameraState& cur, const CameraState& to, float t) {
  cur.forward = math::Lerp(cur.forward, to.forward, t);
  cur.right = math::Lerp(cur.right, to.right, t);
  cur.defaultDistance = math::Lerp(cur.defaultDistance, to.defaultDistance, t);
  cur.minDistance = math::Lerp(cur.minDistance, to.minDistance, t);
  cur.maxDistance = math::Lerp(cur.maxDistance, to.maxDistance, t);
  cur.height = math::Lerp(cur.height, to.height, t);
  cur.fov = math::Lerp(cur.fov, to.fov, t);
  cur.cullingHeight = math::Lerp(cur.cullingHeight, to.cullingHeight, t);
  cur.cullingMinDist = math::Lerp(cur.cullingMinDist, to.cullingMinDist, t);
  // Limits and sensitivity switch at once: blending them would let the pitch escape.
  cur.xMouseSensitivity = to.xMouseSensitivity;
  cur.yMouseSensitivity = to.yMouseSensitivity;
  cur.xMinLimit = to.xMinLimit;
  cur.xMaxLimit = to.xMaxLimit;
  cur.yMinLimit = to.yMinLimit;
  cur.yMaxLimit = to.yMaxLimit;
  cur.smooth = to.smooth;
  cur.useZoom = to.useZoom;
}

}  // namespace

CharacterCamera::CharacterCamera() {
  // The states the player's abilities name: locomotion, aiming, the rope pull and flight.
  CameraStateList = {
      MakeState("Default", 2.5f, 1.4f, 0.35f, 60.0f),
      MakeState("Strafing", 2.0f, 1.45f, 0.5f, 55.0f),
      MakeState("Crouch", 2.2f, 0.9f, 0.35f, 60.0f),
      MakeState("Aiming", 1.2f, 1.5f, 0.6f, 45.0f, 14.0f),
      MakeState("CrouchingAiming", 1.2f, 1.0f, 0.6f, 45.0f, 14.0f),
      MakeState("GrapplingRope", 3.5f, 1.6f, 0.2f, 70.0f, 6.0f),
      MakeState("FreeFlying", 4.0f, 1.2f, 0.0f, 65.0f, 6.0f),
      MakeState("FreeFlyingStrafing", 3.5f, 1.3f, 0.5f, 60.0f, 6.0f),
      MakeState("FreeFlyingSprint", 5.0f, 1.2f, 0.0f, 75.0f, 4.0f),
      MakeState("FreeFlyingAiming", 1.6f, 1.4f, 0.6f, 50.0f, 12.0f),
  };
  currentStateName.reserve(kCameraStateNameCapacity);
  currentState.Name.reserve(kCameraStateNameCapacity);
  lerpState.Name.reserve(kCameraStateNameCapacity);
  currentState = CameraStateList.front();
  lerpState = currentState;
  distance = currentState.defaultDistance;
}

void CharacterCamera::Start() { Init(); }

void CharacterCamera::Init() {
  // Both Start and LateUpdate come here, whichever runs first; a second pass would throw away the
  // yaw turned since.
  if (isInit) return;
  isInit = true;
  if (const CameraState* s = FindState(currentStateName)) {
    currentState = *s;
    lerpState = *s;
  }
  distance = currentState.defaultDistance;
  if (SceneObject* target = mainTarget.Get()) mouseX = target->GetTransform().EulerAngles().y;
  // A zero step makes the blend factor 1, so the camera snaps into place instead of gliding in.
  CameraMovement(0.0f);
}

void CharacterCamera::SetMainTarget(SceneObject* target) {
  mainTarget = target;
  if (target) mouseX = target->GetTransform().EulerAngles().y;
}

const CameraState* CharacterCamera::FindState(std::string_view stateName) const {
  for (const CameraState& s : CameraStateList)
    if (s.Name == stateName) return &s;
  return nullptr;
}

bool CharacterCamera::ChangeState(std::string_view stateName, bool hasSmooth) {
  const CameraState* s = FindState(stateName);
  if (!s) return false;
  if (currentStateName != stateName) currentStateName.assign(stateName);
  // With smoothing only the goal changes and CameraMovement closes the gap over the next frames;
  // an unknown name has returned above with nothing altered.
  lerpState = *s;
  if (!hasSmooth) {
    currentState = *s;
    currentState.Name = s->Name;
  }
  return true;
}

void CharacterCamera::RotateCamera(float x, float y) {
  // The angles accumulate, so one NaN let in would spoil every later view.
  if (lockCamera || !math::IsFinite(x) || !math::IsFinite(y)) return;
  mouseX += x * currentState.xMouseSensitivity;
  mouseY -= y * currentState.yMouseSensitivity;
  mouseY = math::Clamp(mouseY, currentState.yMinLimit, currentState.yMaxLimit);
  // Limits of -360 and 360 or wider mean free turning: the yaw wraps, 370 becoming 10, rather than
  // stopping.
  if (currentState.xMinLimit > -360.0f || currentState.xMaxLimit < 360.0f)
    mouseX = math::Clamp(mouseX, currentState.xMinLimit, currentState.xMaxLimit);
  else mouseX = std::fmod(mouseX, 360.0f);
}

void CharacterCamera::AimAt(const Vec3& point) {
  const SceneObject* target = mainTarget.Get();
  if (!target || !math::IsFinite(point.x) || !math::IsFinite(point.y) || !math::IsFinite(point.z)) return;
  const Vec3 head = target->GetTransform().Position() + kVec3Up * currentState.height;
  const Vec3 d = point - head;
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  if (flat < 1e-4f && std::fabs(d.y) < 1e-4f) return;
  const float side = currentState.right;
  float yaw = std::atan2(d.x, d.z);
  float along = flat;
  // The pivot is beside the head: turn so the point lies `side` right of the head's line.
  // A point inside that circle cannot be reached so; look from the head instead.
  if (flat > std::fabs(side) + 1e-3f) {
    // With side 0.6 and a point 1 m straight ahead, the yaw turns asin(0.6), about 36.9 degrees,
    // to the left, and the point then lies 0.8 ahead of the pivot. The pitch is taken over that
    // 0.8, not the full 1.
    yaw -= std::asin(side / flat);
    along = std::sqrt(flat * flat - side * side);
  }
  mouseX = yaw * math::kRad2Deg;
  mouseY = -std::atan2(d.y, along) * math::kRad2Deg;  // the pitch grows downwards
}

float CharacterCamera::CollisionDistance(const Vec3& pivot, const Vec3& direction, float wanted) const {
  auto* physics = GetEngine().GetSystem<PhysicsWorld>();
  if (!physics || wanted <= 0.0f) return wanted;
  RaycastHit hit;
  // The first casts start inside the target's capsule; its own colliders never block the view.
  QueryIgnore ignore;
  if (const SceneObject* target = mainTarget.Get()) ignore = QueryIgnore::Hierarchy(*target);
  if (physics->SphereCast(pivot, cullingRadius, direction, hit, wanted, cullingLayer, QueryTriggerInteraction::Ignore,
                          ignore)) {
    // The margin stops the camera short of the surface, and the minimum keeps it from closing in
    // completely.
    return std::max(currentState.cullingMinDist, hit.distance - clipPlaneMargin);
  }
  return wanted;
}

void CharacterCamera::CameraMovement(float deltaTime) {
  SceneObject* target = mainTarget.Get();
  if (!target) return;
  // smooth is a rate per second: 10 over a 0.02 s frame gives 0.2, so a distance going from 2.5 to
  // 1.2 reaches 2.24 first. Clamping stops a long frame from overshooting.
  const float t = deltaTime <= 0.0f ? 1.0f : math::Clamp01(lerpState.smooth * deltaTime);
  Blend(currentState, lerpState, t);

  const Vec3 targetPos = target->GetTransform().Position();
  const Quat planar = math::Euler(0.0f, mouseX, 0.0f);
  const Quat view = math::Euler(mouseY, mouseX, 0.0f);
  const Vec3 right = planar * kVec3Right;
  const Vec3 pivot = targetPos + kVec3Up * currentState.height + right * currentState.right;
  // Only the sign of forward counts, as both uses normalise this vector; its length comes from
  // distance.
  const Vec3 back = view * Vec3(0.0f, 0.0f, currentState.forward);
  // Keep the pivot itself clear of low ceilings before backing off behind it.
  const Vec3 head = targetPos + kVec3Up * currentState.height;
  Vec3 side = pivot - head;
  const float sideLen = math::Magnitude(side);
  Vec3 safePivot = pivot;
  // A state with no shoulder offset, like FreeFlying, has no sideways direction to divide by, and
  // the pivot stays over the target.
  if (sideLen > 1e-4f) {
    const float d = CollisionDistance(head, side / sideLen, sideLen);
    safePivot = head + side / sideLen * d;
  }
  const float wanted = currentState.defaultDistance;
  const float clipped = CollisionDistance(safePivot, math::Normalize(back), wanted);
  // Moves in at once but back out gradually: blocked at 1.0 from 2.5 it jumps to 1.0, and once
  // free with t at 0.2 it returns to 1.3 on the first frame. Easing inward would leave the camera
  // behind the obstacle meanwhile.
  distance = t >= 1.0f || clipped < distance ? clipped : math::Lerp(distance, clipped, t);

  Transform& tr = GetTransform();
  tr.SetPosition(safePivot + math::Normalize(back) * distance);
  tr.SetRotation(view);
}

Vec3 CharacterCamera::Position() const { return GetTransform().Position(); }
Vec3 CharacterCamera::Forward() const { return GetTransform().Forward(); }
Vec3 CharacterCamera::Right() const { return GetTransform().Right(); }
Vec3 CharacterCamera::Up() const { return GetTransform().Up(); }

// The result runs from 0 to 1 across the picture with 0.5 at the centre, and z is the depth along
// the view. A negative z means the point is behind the camera, where x and y come out mirrored, so
// callers have to look at z.
Vec3 CharacterCamera::WorldToViewportPoint(const Vec3& world) const {
  const Transform& tr = GetTransform();
  const Vec3 local = tr.InverseTransformDirection(world - tr.Position());
  const float depth = local.z;
  const float tanHalf = std::tan(FieldOfView() * 0.5f * math::kDeg2Rad);
  // A point level with the camera plane cannot be projected, so the centre is returned with its
  // depth.
  if (std::fabs(depth) < 1e-6f || tanHalf <= 0.0f) return {0.5f, 0.5f, depth};
  const float ndcY = local.y / (depth * tanHalf);
  const float ndcX = local.x / (depth * tanHalf * aspect);
  return {0.5f + ndcX * 0.5f, 0.5f + ndcY * 0.5f, depth};
}

void CharacterCamera::LateUpdate() {
  if (!isInit) Init();
  CameraMovement(GetTime().DeltaTime());
  // The picture is drawn by the render camera on this object: it takes the state's field of
  // view and the clip planes, and gives back the window's shape, so aiming and the crosshair
  // project the way the picture does.
  if (Camera* view = GetSceneObject().GetComponent<Camera>()) {
    view->fieldOfView = FieldOfView();
    view->nearClipPlane = nearClipPlane;
    view->farClipPlane = farClipPlane;
    aspect = view->aspect;
  }
}

}  // namespace vigil
