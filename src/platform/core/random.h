#pragma once
// Seeded random numbers that come out the same on every platform and standard library:
// xoshiro256** seeded through splitmix64, with our own mapping to floats and ranges (the
// std distributions differ between libraries, so they are not used).
#include <array>
#include <cstdint>

#include "platform/core/math.h"

namespace vigil {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0);

  // Restarts the sequence as if newly constructed with seed.
  void Seed(std::uint64_t seed);

  std::uint64_t NextU64();
  // The upper half of NextU64 (the generator's better bits).
  std::uint32_t NextU32();

  // [0, 1), in steps of 2^-24 so every value is exact in a float.
  float Value();
  // [min, max); min when max <= min.
  float Range(float min, float max);
  // [min, max] with both ends reachable.
  float RangeInclusive(float min, float max);
  // [min, maxExclusive), unbiased; min when maxExclusive <= min.
  int Range(int min, int maxExclusive);
  bool Bool();

  // Uniform in the unit ball (length < 1) and on the unit sphere; built from + * and sqrt
  // only, so the results do not depend on the maths library.
  Vec3 InsideUnitSphere();
  Vec3 OnUnitSphere();

 private:
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace vigil
