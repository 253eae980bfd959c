#pragma once
// The damped spring that drives the rope's wave: one value pulled toward a rest value,
// stepped with semi-implicit Euler.
namespace vigil {

class axSpring {
 public:
  axSpring() = default;

  float strength = 0.0f;  // acceleration per unit of distance from the target
  float damper = 0.0f;    // deceleration per unit of velocity
  float target = 0.0f;
  float velocity = 0.0f;
  float value = 0.0f;

  void Update(float deltaTime);
  // Back to rest; the target, strength and damper stay.
  void Reset() {
    velocity = 0.0f;
    value = 0.0f;
  }
  void SetValue(float v) { value = v; }
  void SetTarget(float v) { target = v; }
  void SetDamper(float v) { damper = v; }
  void SetStrength(float v) { strength = v; }
  void SetVelocity(float v) { velocity = v; }
  float Value() const { return value; }
};

}  // namespace vigil
