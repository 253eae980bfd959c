#pragma once
// The numbers of one flying mode (free, strafe, and each of them sprinting).
namespace vigil {

struct axFreeFlyingSpeed {
  float movementSmooth = 10.0f;  // input and direction smoothing, per second
  float moveSpeed = 6.0f;        // cruise speed, metres per second
  float rotationSpeed = 4.0f;    // turn rate, per second (only the strafe mode's is used)
  float rollingSensitivity = 15.0f;

  constexpr axFreeFlyingSpeed() = default;
  constexpr axFreeFlyingSpeed(float movementSmoothValue, float moveSpeedValue, float rotationSpeedValue,
                              float rollingSensitivityValue)
      : movementSmooth(movementSmoothValue),
        moveSpeed(moveSpeedValue),
        rotationSpeed(rotationSpeedValue),
        rollingSensitivity(rollingSensitivityValue) {}
};

}  // namespace vigil
