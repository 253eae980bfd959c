#pragma once
// What the three parts of the demo bot share: the measures it plays by and the few questions
// it asks of the city (which building is under a point, whether a hook lands on it).
#include <cmath>

#include "platform/core/math.h"
#include "platform/input/input_source.h"
#include "platform/physics/physics_types.h"

namespace vigil {
class Engine;
class SceneObject;
}  // namespace vigil

namespace vigil::app::bot {

// Between two taps the bot waits as a player would for the screen to answer.
constexpr double kTapPause = 0.5;
constexpr float kMeleeReach = 1.6f;
// An enemy on his level this near is fought before any plan goes on.
constexpr float kThreatDistance = 3.0f;

constexpr float kDegrees = 57.2957795f;
// The view stops 40 degrees above the horizon; the bot keeps a little short of it.
constexpr float kUpLimit = 34.0f;
// The rope's reach from the camera is 20 m.
constexpr float kRopeReach = 18.5f;
// The camera sits about this high above the hero's feet while aiming.
constexpr float kEyeHeight = 2.0f;
// A hookshot at someone ends about this far short of him.
constexpr float kHookShortfall = 1.6f;

inline float Yaw(const Vec3& d) { return std::atan2(d.x, d.z) * kDegrees; }
inline float Flat(const Vec3& d) { return std::sqrt(d.x * d.x + d.z * d.z); }

inline float DeltaDegrees(float from, float to) {
  float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
  return d;
}

inline void Press(InputSink& sink, KeyCode key) {
  sink.Key(key, true);
  sink.Key(key, false);
}

// The building whose roof is right under `at` (within 3 m), as the player sees it: its box and
// whether it is one of the climbable ones.
bool BuildingAt(Engine& engine, const Vec3& at, const SceneObject* ignore, Bounds& box, bool& climbable);
bool BuildingUnder(Engine& engine, const SceneObject& who, Bounds& box, bool& climbable);
// A building's box with a margin: where a hook on it may land, give or take.
bool NearBuilding(const Bounds& box, const Vec3& p);
// The hook lets go a step short of its point: from `from` towards `aim`, that step must still
// be over the roof, or the hero drops to the street.
bool LandsOn(const Bounds& box, const Vec3& from, const Vec3& aim, float shortfall);

}  // namespace vigil::app::bot
