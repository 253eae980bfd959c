#include "traversal/flying/ax_free_flying_effects.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/character_base.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/trail_renderer.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/forces/ax_wind_force.h"

namespace vigil {
namespace {

// Position and angles are local to the parent, so each effect piece moves and turns with it. Scale
// is left alone, and callers that need a flattened shape set it afterwards.
SceneObject& Child(SceneObject& parent, const char* name, Vec3 local = Vec3(0.0f), Vec3 euler = Vec3(0.0f)) {
  SceneObject& go = parent.GetScene().CreateSceneObject(name, &parent);
  go.GetTransform().SetLocalPosition(local);
  go.GetTransform().SetLocalEulerAngles(euler);
  return go;
}

// A one-cycle burst: `count` particles at once, no steady emission.
ParticleSystem& Burst(SceneObject& go, int count, ParticleRange speed, ParticleRange life, Vec4 color) {
  // The emission shape is left to the caller: the dust ring sets kind, angle and radius, while the
  // crater debris changes only the angle and keeps the other defaults.
  ParticleSystem& ps = go.AddComponent<ParticleSystem>();
  ps.main.loop = false;
  ps.main.duration = 0.5f;
  ps.main.startSpeed = speed;
  ps.main.startLifetime = life;
  ps.main.startSize = ParticleRange(0.25f, 0.6f);
  ps.main.startColor = color;
  // With no steady rate, the burst at time zero is the sole source of particles.
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {ParticleSystem::Burst{0.0f, count}};
  ps.sizeOverLifetime.enabled = true;
  ps.sizeOverLifetime.size = AnimationCurve::Linear(0.0f, 0.6f, 1.0f, 1.6f);
  ps.colorOverLifetime.enabled = true;
  return ps;
}

TrailRenderer& Trail(SceneObject& go, Vec4 color, float width, float time) {
  TrailRenderer& t = go.AddComponent<TrailRenderer>();
  t.startColor = color;
  // The tail keeps the head's colour with zero alpha, so the streak fades out without shifting
  // hue.
  t.endColor = Vec4(color.x, color.y, color.z, 0.0f);
  t.startWidth = width;
  t.time = time;
  return t;
}

}  // namespace

axEffectTemplate axFreeFlyingEffects::DustRing() {
  return axEffectTemplate{"HardLandingDust",
                          [](SceneObject& go) {
                            // The cone opens around the child's forward, turned to point up:
                            // an angle near 90 degrees spreads the dust flat.
                            SceneObject& ring = Child(go, "Ring", Vec3(0.0f, 0.1f, 0.0f), Vec3(-90.0f, 0.0f, 0.0f));
                            ParticleSystem& ps = Burst(ring, 64, ParticleRange(6.0f, 9.0f), ParticleRange(0.7f, 1.2f),
                                                       Vec4(0.78f, 0.72f, 0.62f, 0.95f));
                            ps.main.startSize = ParticleRange(0.5f, 1.0f);
                            ps.shape.kind = ParticleSystem::ShapeModule::Kind::Cone;
                            ps.shape.angle = 88.0f;
                            ps.shape.radius = 0.4f;
                          },
                          2.0f};
}

axEffectTemplate axFreeFlyingEffects::Crater() {
  return axEffectTemplate{"HardLandingCrater",
                          [](SceneObject& go) {
                            // A pale broken rim round a dark scorched floor: the floor sits on top
                            // of the rim's disc, so the rim shows as a ring.
                            SceneObject& rim = Child(go, "Rim", Vec3(0.0f, 0.015f, 0.0f));
                            rim.GetTransform().SetLocalScale(Vec3(4.4f, 0.03f, 4.4f));
                            rim.AddComponent<MeshRenderer>(MeshKind::Cylinder, Vec4(0.45f, 0.41f, 0.36f, 1.0f));
                            SceneObject& disc = Child(go, "Scorch", Vec3(0.0f, 0.035f, 0.0f));
                            disc.GetTransform().SetLocalScale(Vec3(3.2f, 0.03f, 3.2f));
                            disc.AddComponent<MeshRenderer>(MeshKind::Cylinder, Vec4(0.1f, 0.09f, 0.08f, 1.0f));
                            SceneObject& debris = Child(go, "Debris", Vec3(0.0f, 0.1f, 0.0f), Vec3(-90.0f, 0.0f, 0.0f));
                            ParticleSystem& ps = Burst(debris, 24, ParticleRange(3.0f, 6.0f), ParticleRange(0.6f, 1.2f),
                                                       Vec4(0.4f, 0.36f, 0.32f, 1.0f));
                            ps.main.gravityModifier = 1.0f;
                            ps.shape.angle = 35.0f;
                          },
                          8.0f};
}

// Each call builds a new set and repoints the flyer's handle, so check the handle first, as Dress
// does. The trails sit at fixed offsets from the character's root rather than on hand bones, and
// start inactive until sprint flight shows them.
SceneObject& axFreeFlyingEffects::AddAirTrails(axFreeFlying& flying) {
  SceneObject& trails = Child(flying.GetSceneObject(), "AirTrails");
  const Vec4 streak{0.85f, 0.92f, 1.0f, 0.7f};
  Trail(Child(trails, "LeftHandTrail", Vec3(-0.45f, 1.3f, 0.1f)), streak, 0.08f, 0.35f);
  Trail(Child(trails, "RightHandTrail", Vec3(0.45f, 1.3f, 0.1f)), streak, 0.08f, 0.35f);
  flying.airTrailsObj = &trails;
  trails.SetActive(false);
  return trails;
}

// Call once per wind force, since nothing here looks for an existing set. Gust, swirl and flame
// emit steadily, so they skip the burst helper.
void axFreeFlyingEffects::AddWindEffects(axWindForce& wind) {
  SceneObject& go = wind.GetSceneObject();
  SceneObject& ground = Child(go, "OnGroundVfx", Vec3(0.0f), Vec3(-90.0f, 0.0f, 0.0f));
  ParticleSystem& gust = ground.AddComponent<ParticleSystem>();
  gust.main.startSpeed = ParticleRange(4.0f, 7.0f);
  gust.main.startLifetime = ParticleRange(0.4f, 0.8f);
  gust.main.startSize = ParticleRange(0.2f, 0.4f);
  gust.main.startColor = Vec4(0.85f, 0.85f, 0.8f, 0.6f);
  gust.emission.rateOverTime = 60.0f;
  // Together with the child's upward turn, this wide angle sends the gust almost flat along the
  // ground.
  gust.shape.angle = 85.0f;
  SceneObject& air = Child(go, "OnAirVfx");
  ParticleSystem& swirl = air.AddComponent<ParticleSystem>();
  swirl.main.startSpeed = ParticleRange(2.0f, 4.0f);
  swirl.main.startLifetime = ParticleRange(0.5f, 1.0f);
  swirl.main.startColor = Vec4(0.9f, 0.95f, 1.0f, 0.5f);
  swirl.emission.rateOverTime = 40.0f;
  swirl.shape.kind = ParticleSystem::ShapeModule::Kind::Sphere;
  swirl.shape.radius = 1.0f;
  SceneObject& left = Child(go, "LeftVfx", Vec3(-0.5f, 1.0f, 0.0f));
  Trail(left, Vec4(0.7f, 0.85f, 1.0f, 0.8f), 0.12f, 0.5f);
  SceneObject& right = Child(go, "RightVfx", Vec3(0.5f, 1.0f, 0.0f));
  Trail(right, Vec4(0.7f, 0.85f, 1.0f, 0.8f), 0.12f, 0.5f);
  SceneObject& parachute = Child(go, "Parachute", Vec3(0.0f, 2.4f, 0.0f));
  parachute.GetTransform().SetLocalScale(Vec3(2.2f, 0.3f, 2.2f));
  parachute.AddComponent<MeshRenderer>(MeshKind::Sphere, Vec4(0.85f, 0.2f, 0.15f, 1.0f));
  // The half turn about the vertical axis points the flame backwards from behind the body. Its 8
  // degree cone stays tight, and 6 to 9 units per second over 0.15 to 0.3 seconds gives a flame
  // about 0.9 to 2.7 units long.
  SceneObject& jet = Child(go, "Jet", Vec3(0.0f, 0.9f, -0.3f), Vec3(0.0f, 180.0f, 0.0f));
  ParticleSystem& flame = jet.AddComponent<ParticleSystem>();
  flame.main.startSpeed = ParticleRange(6.0f, 9.0f);
  flame.main.startLifetime = ParticleRange(0.15f, 0.3f);
  flame.main.startSize = ParticleRange(0.15f, 0.3f);
  flame.main.startColor = Vec4(1.0f, 0.6f, 0.2f, 0.9f);
  flame.emission.rateOverTime = 120.0f;
  flame.shape.angle = 8.0f;
  wind.onGroundVfx = &ground;
  wind.onAirVfx = &air;
  wind.LeftVfx = &left;
  wind.RightVfx = &right;
  wind.Parachute = &parachute;
  wind.Jet = &jet;
  // Only the side trails and the jet are switched off here; the ground gust, air swirl and
  // parachute keep the state they were created in.
  left.SetActive(false);
  right.SetActive(false);
  jet.SetActive(false);
}

void axFlightEffects::Start() {
  axFreeFlying* flying = GetSceneObject().GetComponent<axFreeFlying>();
  flying_ = flying;
  if (flying) axFreeFlyingEffects::Dress(*flying);
  SceneObject& hero = GetSceneObject();
  const Vec4 streak{0.75f, 0.9f, 1.0f, 0.85f};
  // Ribbons from the feet while he climbs away from the street.
  SceneObject& left = Child(hero, "FlightLeftVfx", Vec3(-0.18f, 0.1f, 0.0f));
  Trail(left, streak, 0.14f, 0.6f);
  SceneObject& right = Child(hero, "FlightRightVfx", Vec3(0.18f, 0.1f, 0.0f));
  Trail(right, streak, 0.14f, 0.6f);
  SceneObject& chute = Child(hero, "FlightParachute", Vec3(0.0f, 3.0f, -0.2f));
  SceneObject& canopy = Child(chute, "Canopy");
  canopy.GetTransform().SetLocalScale(Vec3(2.6f, 0.5f, 2.6f));
  canopy.AddComponent<MeshRenderer>(MeshKind::Sphere, Vec4(0.9f, 0.22f, 0.16f, 1.0f));
  for (float side : {-1.0f, 1.0f}) {
    SceneObject& cord = Child(chute, side < 0.0f ? "CordLeft" : "CordRight", Vec3(side * 0.6f, -0.75f, 0.0f),
                              Vec3(0.0f, 0.0f, side * 35.0f));
    cord.GetTransform().SetLocalScale(Vec3(0.03f, 1.5f, 0.03f));
    cord.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.9f, 0.9f, 0.85f, 1.0f));
  }
  SceneObject& jetObject = Child(hero, "FlightJet", Vec3(0.0f, 1.1f, -0.3f), Vec3(0.0f, 180.0f, 0.0f));
  ParticleSystem& flame = jetObject.AddComponent<ParticleSystem>();
  flame.main.startSpeed = ParticleRange(6.0f, 9.0f);
  flame.main.startLifetime = ParticleRange(0.15f, 0.3f);
  flame.main.startSize = ParticleRange(0.15f, 0.3f);
  flame.main.startColor = Vec4(1.0f, 0.6f, 0.2f, 0.9f);
  flame.emission.rateOverTime = 120.0f;
  flame.shape.angle = 8.0f;
  left.SetActive(false);
  right.SetActive(false);
  chute.SetActive(false);
  jetObject.SetActive(false);
  leftVfx = &left;
  rightVfx = &right;
  parachute = &chute;
  jet = &jetObject;
}

void axFlightEffects::Adopt(axWindForce& wind) {
  const auto take = [](Handle<SceneObject>& field, const Handle<SceneObject>& mine) {
    SceneObject* old = field.Get();
    if (old && old != mine.Get()) old->SetActive(false);
    field = mine;
  };
  take(wind.LeftVfx, leftVfx);
  take(wind.RightVfx, rightVfx);
  take(wind.Parachute, parachute);
  take(wind.Jet, jet);
  adopted_ = &wind;
}

void axFlightEffects::Update() {
  axWindForce* wind = axWindForce::Instance();
  if (wind && wind != adopted_.Get()) Adopt(*wind);
  SceneObject* chute = parachute.Get();
  if (!chute || !chute->ActiveSelf()) return;
  const axFreeFlying* flying = flying_.Get();
  const CharacterInput* input = flying ? flying->Input() : nullptr;
  const MotorControllerCore* motor = input ? input->Motor() : nullptr;
  // Folded on the ground, and gone in a tumble: a canopy does not ride a crash.
  if (motor && ((motor->isGrounded && !flying->IsOnAction()) || motor->Character().ragdolled)) {
    chute->SetActive(false);
    return;
  }
  // It hangs above him upright, whichever way the body is turned.
  const float yaw = GetTransform().EulerAngles().y;
  chute->GetTransform().SetRotation(math::Euler(0.0f, yaw, 0.0f));
}

void axFreeFlyingEffects::Dress(axFreeFlying& flying) {
  flying.hardLandingStartFxTemplate = DustRing();
  flying.hardLandingCraterFxTemplate = Crater();
  // Trails already assigned are kept, so a repeated call adds no second pair, whereas both landing
  // templates are overwritten every time.
  if (!flying.airTrailsObj) AddAirTrails(flying);
}

}  // namespace vigil
