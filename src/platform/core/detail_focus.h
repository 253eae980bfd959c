#pragma once
// Where the player's attention is this frame: the hero and the camera's view. Work whose
// result nobody near them can see or feel (far characters' animation, thinking, ground
// probes) asks its tier here and runs less often. Everything is decided by frame count, never
// by the wall clock, so recorded runs replay exactly.
//
// With no focus set (tools, tests that build bare scenes) every point is Near: nothing thins.
#include <cstdint>

#include "platform/core/math.h"

namespace vigil {

enum class DetailTier : std::uint8_t {
  Near,        // close to the hero or the camera: full rate, always
  FarVisible,  // far from both but inside the camera's view
  Distant,     // inside the view but so far off that a character is a few pixels tall
  FarHidden,   // far from both and out of view
};

class DetailFocus {
 public:
  // Within this distance of the hero or the camera nothing changes; larger than every
  // enemy's sight and hearing, so whoever can fight the hero runs at full rate.
  static constexpr float kNearDistance = 100.0f;
  // Beyond this from the camera a character in view is a handful of pixels tall.
  static constexpr float kDistantDistance = 150.0f;
  // How many frames a thinned piece of work covers at once, by tier.
  static constexpr int kVisibleInterval = 2;
  static constexpr int kHiddenInterval = 4;
  // How far round its feet a character can show on screen: its height and its shadow.
  static constexpr float kCharacterReach = 6.0f;

  // Set once per frame, before the components' updates.
  void Set(bool hasHero, const Vec3& hero, bool hasCamera, const Vec3& cameraPosition, const Vec3& cameraForward,
           float viewHalfAngleDegrees, std::uint64_t frame);
  void Clear(std::uint64_t frame);

  bool Active() const { return hasHero_ || hasCamera_; }
  std::uint64_t Frame() const { return frame_; }
  // `radius` is how far the thing reaches round its point (a character's height).
  DetailTier TierOf(const Vec3& point, float radius = 2.0f) const;
  static int IntervalOf(DetailTier tier) {
    return tier == DetailTier::Near ? 1 : tier == DetailTier::FarVisible ? kVisibleInterval : kHiddenInterval;
  }
  // Whether work with this stagger slot runs this frame at that interval. Slots spread the
  // thinned work of many characters over the frames instead of bunching it on one.
  bool Due(std::uint32_t slot, int interval) const {
    return interval <= 1 || (frame_ + slot) % static_cast<std::uint64_t>(interval) == 0;
  }
  // A stagger slot for a new client; handed out in order, so the same scene gets the same.
  std::uint32_t NextSlot() { return nextSlot_++; }

 private:
  bool hasHero_ = false;
  bool hasCamera_ = false;
  Vec3 hero_{0.0f};
  Vec3 camera_{0.0f};
  Vec3 forward_{0.0f, 0.0f, 1.0f};
  float cosHalfAngle_ = 0.0f;
  float sinHalfAngle_ = 1.0f;
  std::uint64_t frame_ = 0;
  std::uint32_t nextSlot_ = 0;
};

}  // namespace vigil
