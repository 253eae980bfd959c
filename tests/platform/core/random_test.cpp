#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace vigil {
namespace {

TEST(Random, SeedFortyTwoGivesThePinnedSequence) {
  // Computed with an independent implementation of splitmix64 + xoshiro256**. A change here
  // changes every seeded run in the game.
  Random r(42);
  EXPECT_EQ(r.NextU64(), 0x15780b2e0c2ec716ULL);
  EXPECT_EQ(r.NextU64(), 0x6104d9866d113a7eULL);

  r.Seed(42);
  const std::uint32_t u32[] = {360188718u, 1627707782u, 2920764210u, 3971525959u};
  for (std::uint32_t expected : u32) EXPECT_EQ(r.NextU32(), expected);

  r.Seed(42);
  // NextU32 >> 8 = 1406987, 6358233, 11409235; divided by 2^24.
  EXPECT_EQ(r.Value(), 1406987.0f / 16777216.0f);
  EXPECT_EQ(r.Value(), 6358233.0f / 16777216.0f);
  EXPECT_EQ(r.Value(), 11409235.0f / 16777216.0f);

  r.Seed(42);
  const int dice[] = {0, 2, 4, 5, 5, 4};
  for (int expected : dice) EXPECT_EQ(r.Range(0, 6), expected);
}

TEST(Random, SameSeedSameSequenceDifferentSeedsDiffer) {
  Random a(1234);
  Random b(1234);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.NextU64(), b.NextU64());

  // Neighbouring seeds (the usual way seeds are picked) give unrelated first values.
  std::set<std::uint64_t> firsts;
  for (std::uint64_t seed = 0; seed < 256; ++seed) firsts.insert(Random(seed).NextU64());
  EXPECT_EQ(firsts.size(), 256u);

  Random c(7);
  const std::uint64_t first = c.NextU64();
  c.NextU64();
  c.Seed(7);
  EXPECT_EQ(c.NextU64(), first);
}

TEST(Random, FloatRangesStayInBoundsAndCoverThem) {
  Random r(99);
  float lo = 1.0f;
  float hi = 0.0f;
  for (int i = 0; i < 100000; ++i) {
    const float v = r.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    const float p = r.Range(0.8f, 1.2f);
    ASSERT_GE(p, 0.8f);
    ASSERT_LT(p, 1.2f);
    const float q = r.RangeInclusive(-3.0f, 5.0f);
    ASSERT_GE(q, -3.0f);
    ASSERT_LE(q, 5.0f);
  }
  EXPECT_LT(lo, 1e-4f);
  EXPECT_GT(hi, 1.0f - 1e-4f);

  // A span far below min's precision must still not return max.
  const float tinyHi = std::nextafter(1000.0f, 2000.0f);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(r.Range(1000.0f, tinyHi), tinyHi);
  EXPECT_EQ(r.Range(2.0f, 2.0f), 2.0f);
  EXPECT_EQ(r.Range(3.0f, 1.0f), 3.0f);
}

TEST(Random, IntRangeIsUniformAndExcludesMax) {
  Random r(5);
  std::array<int, 7> counts{};
  constexpr int kDraws = 70000;
  for (int i = 0; i < kDraws; ++i) {
    const int v = r.Range(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    ++counts[static_cast<std::size_t>(v + 3)];
  }
  for (int c : counts) {
    EXPECT_GT(c, kDraws / 7 * 95 / 100);
    EXPECT_LT(c, kDraws / 7 * 105 / 100);
  }
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 2), 5);
  // The full int span must not overflow.
  for (int i = 0; i < 1000; ++i) {
    const int v = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    ASSERT_LT(v, std::numeric_limits<int>::max());
  }
  // A 0-or-1 pick (the flying idle pose) sees both values about equally.
  int ones = 0;
  for (int i = 0; i < 10000; ++i) ones += r.Range(0, 2);
  EXPECT_GT(ones, 4700);
  EXPECT_LT(ones, 5300);
}

TEST(Random, BoolIsFair) {
  Random r(11);
  int trues = 0;
  for (int i = 0; i < 10000; ++i) trues += r.Bool() ? 1 : 0;
  EXPECT_GT(trues, 4700);
  EXPECT_LT(trues, 5300);
}

TEST(Random, SpherePointsHaveTheRightLengthAndSpread) {
  Random r(2024);
  Vec3 sumOn = kVec3Zero;
  Vec3 sumIn = kVec3Zero;
  int innerHalf = 0;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    const Vec3 on = r.OnUnitSphere();
    ASSERT_NEAR(math::Magnitude(on), 1.0f, 1e-5f);
    sumOn += on;
    const Vec3 in = r.InsideUnitSphere();
    ASSERT_LT(math::SqrMagnitude(in), 1.0f);
    sumIn += in;
    if (math::Magnitude(in) < 0.5f) ++innerHalf;
  }
  // No direction favoured: the mean sits near the centre.
  EXPECT_LT(math::Magnitude(sumOn / float(kDraws)), 0.03f);
  EXPECT_LT(math::Magnitude(sumIn / float(kDraws)), 0.03f);
  // Uniform in volume: an eighth of the points within half the radius.
  EXPECT_NEAR(innerHalf / float(kDraws), 0.125f, 0.01f);
}

}  // namespace
}  // namespace vigil
