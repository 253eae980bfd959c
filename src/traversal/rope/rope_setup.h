#pragma once
// Wiring the grappling rope from code, for levels and tests.
//
//   auto rig = AddGrapplingRope<axGrapplingRopeShooter>(player);   // after the input component
//   auto hud = AddGrapplingRopeHud(hudCanvasObject);
//
// The player must already carry axThirdPersonInput (or a layer of it),
// axThirdPersonController and an Animator whose controller has a rig (the right hand). Add
// the rope after the input component: the input then reads its buttons before the rope in a
// frame, so the throw press that ends aiming cannot also reach a combat input that the aim
// had held. HeadTrack is added when missing. The rope's own object ("GrapplingRope", a child
// of the player) carries the line renderer, the spring rope and the audio source for the rope sounds.
// A level with a limited rope sets `useUnlimitedRope` false and `ropeAmount`.
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"
#include "platform/package/head_track.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_spring_rope.h"

namespace vigil {

class RectTransform;
class Image;
class Text;
class axGrapplingRopeUI;
class axScreenCrosshair;

struct GrapplingRopeRig {
  axGrapplingRope* rope = nullptr;
  axSpringRope* springRope = nullptr;
  LineRenderer* line = nullptr;
  AudioSource* audioSource = nullptr;
  HeadTrack* headTrack = nullptr;
};

// The rope's renderer object and its sound, made under the player.
GrapplingRopeRig AddGrapplingRopeParts(SceneObject& player, axGrapplingRope& rope);

template <class Rope = axGrapplingRope>
GrapplingRopeRig AddGrapplingRope(SceneObject& player) {
  Rope& rope = player.AddComponent<Rope>();
  return AddGrapplingRopeParts(player, rope);
}

inline constexpr Vec4 kCrosshairValidColor{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vec4 kCrosshairInvalidColor{0.9f, 0.2f, 0.15f, 1.0f};

struct GrapplingRopeHud {
  axScreenCrosshair* crosshair = nullptr;
  RectTransform* aimCenter = nullptr;
  RectTransform* aimTarget = nullptr;
  Image* aimCenterImage = nullptr;  // enabled while aiming
  Image* aimTargetImage = nullptr;
  axGrapplingRopeUI* display = nullptr;
  SceneObject* displayBackground = nullptr;
  Text* amountText = nullptr;
};

// The crosshair (centre and target markers) and the rope-amount panel under `parent`, a
// canvas or any object below one. The panel starts hidden; the rope shows it when limited.
// The markers show while aiming, white on a valid target and red otherwise: four outlined
// ticks around a gap (the target marker) and an outlined dot (the centre).
GrapplingRopeHud AddGrapplingRopeHud(SceneObject& parent);

}  // namespace vigil
