#include "platform/core/random.h"

#include <cmath>

// Fusing a*b+c into one instruction rounds differently; keep every platform on plain
// IEEE steps so a seed gives the same floats everywhere.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace vigil {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr float kTwoPowMinus24 = 1.0f / 16777216.0f;

}  // namespace

Random::Random(std::uint64_t seed) { Seed(seed); }

void Random::Seed(std::uint64_t seed) {
  for (auto& word : state_) word = SplitMix64(seed);
  // xoshiro must not start from all zeros; splitmix64 cannot give four zeros in a row, but
  // the guard costs nothing.
  if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 1;
}

std::uint64_t Random::NextU64() {
  auto& s = state_;
  const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

std::uint32_t Random::NextU32() { return static_cast<std::uint32_t>(NextU64() >> 32); }

float Random::Value() { return static_cast<float>(NextU32() >> 8) * kTwoPowMinus24; }

float Random::Range(float min, float max) {
  if (!(max > min)) return min;
  const float r = min + (max - min) * Value();
  // Rounding can land on max when the span is tiny next to min.
  return r < max ? r : std::nextafter(max, min);
}

float Random::RangeInclusive(float min, float max) {
  if (!(max > min)) return min;
  const float u = static_cast<float>(NextU32() >> 8) / 16777215.0f;  // [0, 1], both ends
  const float r = min + (max - min) * u;
  return r > max ? max : r;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Lemire's multiply-and-reject: unbiased, usually one draw.
  std::uint64_t m = std::uint64_t{NextU32()} * span;
  std::uint32_t low = static_cast<std::uint32_t>(m);
  if (low < span) {
    const std::uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      m = std::uint64_t{NextU32()} * span;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(m >> 32));
}

bool Random::Bool() { return (NextU32() >> 31) != 0; }

Vec3 Random::InsideUnitSphere() {
  for (;;) {
    const Vec3 p(2.0f * Value() - 1.0f, 2.0f * Value() - 1.0f, 2.0f * Value() - 1.0f);
    if (math::SqrMagnitude(p) < 1.0f) return p;
  }
}

Vec3 Random::OnUnitSphere() {
  // Marsaglia (1972): a point in the unit disc lifted onto the sphere.
  for (;;) {
    const float u = 2.0f * Value() - 1.0f;
    const float v = 2.0f * Value() - 1.0f;
    const float s = u * u + v * v;
    if (s >= 1.0f || s == 0.0f) continue;
    const float k = 2.0f * std::sqrt(1.0f - s);
    return Vec3(u * k, v * k, 1.0f - 2.0f * s);
  }
}

}  // namespace vigil
