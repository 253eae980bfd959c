/*
 * Draws a brief line for a shot by watching the weapon's shot counter, so the weapon needs no
 * knowledge of it. Start finds the weapon and finds or adds the line; LateUpdate does nothing
 * without both.
 */
#include "character/shot_tracer.h"

#include <array>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/shooter_weapon.h"
#include "platform/render/line_renderer.h"

namespace vigil {

void ShotTracer::Start() {
  SceneObject& go = GetSceneObject();
  weapon_ = go.GetComponent<ShooterWeapon>();
  line_ = go.GetComponent<LineRenderer>();
  if (!line_) line_ = &go.AddComponent<LineRenderer>();
  line_->startWidth = line_->endWidth = width;
  line_->startColor = color;
  line_->endColor = Vec4(color.x, color.y, color.z, 0.0f);
  line_->SetPositionCount(2);
  line_->SetEnabled(false);
  // Shots fired before this point count as seen, so no streak appears at startup.
  if (weapon_) seenShots_ = weapon_->shotsFired;
}

void ShotTracer::LateUpdate() {
  if (!weapon_ || !line_) return;
  if (weapon_->shotsFired != seenShots_) {
    seenShots_ = weapon_->shotsFired;
    const Vec3 from = weapon_->lastShotOrigin;
    const Vec3 to = weapon_->lastShotHit ? weapon_->lastHit.point : from + weapon_->lastShotDirection * weapon_->range;
    const std::array<Vec3, 2> points{from, to};
    line_->SetPositions(points);
    line_->SetEnabled(true);
    timer_ = showTime;
    // Returning here keeps the current frame's time from being taken off the fresh timer.
    return;
  }
  if (timer_ <= 0.0f) return;
  timer_ -= GetTime().DeltaTime();
  if (timer_ <= 0.0f) line_->SetEnabled(false);
}

}  // namespace vigil
