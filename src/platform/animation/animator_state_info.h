#pragma once
// What an animator reports about a playing state and a running transition.
#include <cstdint>
#include <string_view>

#include "platform/animation/animator_hash.h"

namespace vigil {

struct AnimatorStateInfo {
  std::int32_t shortNameHash = 0;  // hash of "State"
  std::int32_t fullPathHash = 0;   // hash of "Layer.State"
  std::int32_t tagHash = 0;        // hash of the tag ("" for an untagged state)
  // Passes counted as whole numbers: 2.75 is three quarters into the third pass. Non-looping
  // states keep counting past 1 while they hold their last pose.
  float normalizedTime = 0.0f;
  float length = 0.0f;           // seconds of one pass at speed 1
  float speed = 0.0f;            // the state's own speed
  float speedMultiplier = 1.0f;  // its speed parameter's value (1 without one)
  bool loop = false;

  // True for a playing state; a default record (no state) is invalid.
  bool IsValid() const { return shortNameHash != 0 || fullPathHash != 0; }
  // Matches the short name ("Idle") or the full path ("Base Layer.Idle").
  bool IsName(std::string_view name) const {
    const std::int32_t h = AnimatorStringToHash(name);
    return IsValid() && (h == shortNameHash || h == fullPathHash);
  }
  bool IsTag(std::string_view tag) const { return IsValid() && AnimatorStringToHash(tag) == tagHash; }
};

struct AnimatorTransitionInfo {
  // 0 at the start of the blend, 1 at its end; 0 when no transition runs.
  float normalizedTime = 0.0f;
  // Seconds for a fixed-time transition, source-state passes for a normalised one.
  float duration = 0.0f;
  bool hasFixedDuration = false;
  bool anyState = false;  // started by an any-state transition
};

}  // namespace vigil
