/*
 * Pins down the conventions and edge cases of the math library: the order of Euler angles,
 * degenerate directions, thresholds, clamping and saturation. Rotations are mostly compared
 * through the helpers below, which apply both to the three axes, since the same rotation can have
 * different quaternions or angles. Exact equality is kept for results that must come out without
 * rounding, such as a reached target or a zero vector, and tolerances serve the rest.
 */
#include "platform/core/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vigil::math {
namespace {

// Rotations are compared by what they do to the axes (q and -q are the same rotation).
void ExpectSameRotation(const Quat& a, const Quat& b, float tol = 1e-4f) {
  // A rotation is fixed by where it takes the three axes, so agreement on all of them means the
  // same rotation, whatever the sign of the quaternion.
  for (const Vec3& axis : {kVec3Right, kVec3Up, kVec3Forward}) {
    const Vec3 ra = a * axis;
    const Vec3 rb = b * axis;
    EXPECT_NEAR(ra.x, rb.x, tol);
    EXPECT_NEAR(ra.y, rb.y, tol);
    EXPECT_NEAR(ra.z, rb.z, tol);
  }
}

// Largest change of an axis between the two rotations.
float RotationError(const Quat& a, const Quat& b) {
  float worst = 0.0f;
  for (const Vec3& axis : {kVec3Right, kVec3Up, kVec3Forward}) {
    // Gives one number per pair of rotations, so a test over a large grid needs a single assertion
    // for each.
    worst = std::max(worst, Magnitude(a * axis - b * axis));
  }
  return worst;
}

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tol = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Fixes the signs: x is right, y up and z forward. Every case is a half or quarter turn about one
// axis, so the expected result is again an axis.
TEST(MathEuler, SingleAxisDirectionsFollowTheWorldFrame) {
  struct Case {
    Vec3 euler;
    Vec3 input;
    Vec3 expected;
  };
  const Case cases[] = {
      {{90, 0, 0}, kVec3Forward, kVec3Down},                                           // positive pitch looks down
      {{-90, 0, 0}, kVec3Forward, kVec3Up},   {{0, 90, 0}, kVec3Forward, kVec3Right},  // positive yaw turns right
      {{0, -90, 0}, kVec3Forward, kVec3Left}, {{0, 0, 90}, kVec3Right, kVec3Up},
      {{0, 180, 0}, kVec3Forward, kVec3Back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectVecNear(Euler(c.euler) * c.input, c.expected);
  }
}

TEST(MathEuler, AppliesZThenXThenY) {
  // Each case gives a different answer for any other order.
  ExpectVecNear(Euler(90, 90, 0) * kVec3Forward, kVec3Down);
  // Roll first takes up to left, then yaw takes left to forward. With yaw first, up would stay put
  // and the roll would end at left.
  ExpectVecNear(Euler(0, 90, 90) * kVec3Up, kVec3Forward);
  // Roll takes right to up, then pitch takes up to forward.
  ExpectVecNear(Euler(90, 0, 90) * kVec3Right, kVec3Forward);

  const Vec3 angles[] = {{30, 45, 60}, {-20, 170, 5}, {80, -35, 120}, {0, 0, 0}};
  for (const Vec3& e : angles) {
    // The rightmost factor acts first, so this product is z, then x, then y.
    const Quat composed = AngleAxis(e.y, kVec3Up) * AngleAxis(e.x, kVec3Right) * AngleAxis(e.z, kVec3Forward);
    ExpectSameRotation(Euler(e), composed);
  }
}

// Angles come back in [0, 360): (10, 400, -370) returns as (10, 40, 350). At a pitch of 90, yaw 30
// and roll 20 merge into yaw 30 - 20 = 10; at -90 they add up to 50.
TEST(MathEuler, EulerAnglesRoundTripIntoZeroTo360) {
  struct Case {
    Vec3 in;
    Vec3 expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{30, 45, 60}, {30, 45, 60}},
      {{-30, -45, -60}, {330, 315, 300}},
      {{10, 400, -370}, {10, 40, 350}},
      {{0, 90, 0}, {0, 90, 0}},
      {{0, 270, 0}, {0, 270, 0}},
      {{89, 10, 20}, {89, 10, 20}},
      {{-89, 10, 20}, {271, 10, 20}},
      // Pitch at +-90: only yaw -+ roll is defined, reported as yaw with roll 0.
      {{90, 30, 0}, {90, 30, 0}},
      {{90, 30, 20}, {90, 10, 0}},
      {{-90, 30, 20}, {270, 50, 0}},
      // Pitch past 90 has a twin with pitch inside -90..90.
      {{180, 0, 0}, {0, 180, 180}},
      {{120, 0, 0}, {60, 180, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
    const Vec3 out = EulerAngles(Euler(c.in));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(out[i], 0.0f);
      // The upper bound is exclusive, so a full turn must be reported as 0.
      EXPECT_LT(out[i], 360.0f);
      // Compare on the circle so 359.999 and 0 agree.
      EXPECT_NEAR(DeltaAngle(out[i], c.expected[i]), 0.0f, 2e-3f) << "component " << i;
    }
    // Checks the angles as a set too: they have to rebuild the input rotation together.
    ExpectSameRotation(Euler(out), Euler(c.in));
  }
}

TEST(MathEuler, PureYawHasExactlyZeroPitchAndRoll) {
  // Flight takes off along the normalised Euler vector, so 0 must not come back as 359.99.
  for (float yaw : {0.0f, 1.0f, 45.0f, 90.0f, 179.0f, 200.0f, 359.0f, -10.0f}) {
    const Vec3 out = EulerAngles(Euler(0, yaw, 0));
    // Exact on purpose: normalising would turn a tiny pitch or roll beside a yaw of 0 into a full
    // unit sideways.
    EXPECT_EQ(out.x, 0.0f) << yaw;
    EXPECT_EQ(out.z, 0.0f) << yaw;
    // Negative zero equals zero in the comparison above, so the sign bit is tested separately.
    EXPECT_FALSE(std::signbit(out.x)) << yaw;
  }
  EXPECT_EQ(EulerAngles(kQuatIdentity), kVec3Zero);

  // The take-off push: 2 * speed 6 * (n.x, n.y + 30, n.z) with n the normalised Euler vector.
  auto launch = [](float heading) {
    const Vec3 n = Normalize(EulerAngles(Euler(0, heading, 0)));
    return 2.0f * 6.0f * Vec3(n.x, n.y + 30.0f, n.z);
  };
  // Heading 0 gives the zero vector, which normalises to zero: 12 * 30 = 360. Any other pure yaw
  // normalises to (0, 1, 0) and gives 12 * 31 = 372. A heading of -45 does so too, because it is
  // read back as 315.
  EXPECT_EQ(launch(0.0f), Vec3(0, 360, 0));
  for (float heading : {0.5f, 90.0f, 271.0f, -45.0f}) {
    ExpectVecNear(launch(heading), Vec3(0, 372, 0));
  }
}

TEST(MathEuler, NearGimbalRoundTripKeepsTheRotation) {
  for (float pitch : {89.9f, 89.99f, 89.999f, 90.0f, -89.99f, -89.999f, -90.0f}) {
    // Each pair holds yaw in x and roll in y.
    for (const Vec2 yr : {Vec2(0, 0), Vec2(30, 0), Vec2(30, 25), Vec2(-100, 170)}) {
      const Quat q = Euler(pitch, yr.x, yr.y);
      SCOPED_TRACE(::testing::Message() << pitch << " " << yr.x << " " << yr.y);
      // Compares rotations and not angles, as yaw and roll are no longer separate at the pole and
      // may come back merged.
      ExpectSameRotation(Euler(EulerAngles(q)), q, 1e-4f);
    }
  }
}

TEST(MathEuler, RoundTripKeepsAnyRotation) {
  // The steps 7.5 and 22.5 are exact in float, so the loops do reach 180. The grid has 49 * 17 *
  // 17 = 14161 rotations.
  for (float pitch = -180.0f; pitch <= 180.0f; pitch += 7.5f) {
    for (float yaw = -180.0f; yaw <= 180.0f; yaw += 22.5f) {
      for (float roll = -180.0f; roll <= 180.0f; roll += 22.5f) {
        const Quat q = Euler(pitch, yaw, roll);
        const Vec3 out = EulerAngles(q);
        // Pitch is reported within -90..90, which in the 0..360 range means up to 90 or from 270.
        ASSERT_TRUE(out.x <= 90.0f || out.x >= 270.0f) << out.x;
        // An assertion that ends the test at the first failure keeps a broken conversion from
        // printing thousands of lines.
        ASSERT_LT(RotationError(Euler(out), q), 1e-4f) << pitch << " " << yaw << " " << roll;
      }
    }
  }
}

// The length of the direction must not matter, only whether it is long enough to have one. (0, -1,
// 1) looks 45 degrees down, which is a positive pitch.
TEST(MathLookRotation, PointsForwardAlongTheDirection) {
  EXPECT_EQ(LookRotation(kVec3Zero), kQuatIdentity);
  EXPECT_EQ(LookRotation(Vec3(1e-6f, 0, 0)), kQuatIdentity);  // too short to have a direction
  ExpectSameRotation(LookRotation(kVec3Forward), kQuatIdentity);
  ExpectSameRotation(LookRotation(kVec3Back), Euler(0, 180, 0));
  ExpectSameRotation(LookRotation(Vec3(5, 0, 0)), Euler(0, 90, 0));
  ExpectSameRotation(LookRotation(Vec3(0, -1, 1)), Euler(45, 0, 0));

  const Vec3 dirs[] = {{1, 2, 3}, {-4, 0.5f, -1}, {0, -3, 0.2f}, {0.3f, 0, -7}};
  for (const Vec3& d : dirs) {
    const Quat q = LookRotation(d);
    ExpectVecNear(q * kVec3Forward, Normalize(d));
    // No roll: the rotated right axis stays horizontal and the rotated up leans upward.
    EXPECT_NEAR((q * kVec3Right).y, 0.0f, 1e-5f);
    EXPECT_GT((q * kVec3Up).y, 0.0f);
  }
}

// The cross product of up and a parallel direction is zero, so the usual way to a right axis
// fails. The result must still be a finite unit quaternion that looks along the direction.
TEST(MathLookRotation, ParallelToUpStillLooksThatWay) {
  const Vec3 dirs[] = {kVec3Up, kVec3Down, Vec3(0, 3, 0)};
  for (const Vec3& d : dirs) {
    const Quat q = LookRotation(d);
    EXPECT_TRUE(IsFinite(q));
    EXPECT_NEAR(Dot(q, q), 1.0f, 1e-5f);
    ExpectVecNear(q * kVec3Forward, Normalize(d));
  }
  // Straight up is a pure pitch (no yaw or roll).
  ExpectSameRotation(LookRotation(kVec3Up), Euler(-90, 0, 0));
  // A forward hint opposite the direction.
  ExpectVecNear(LookRotation(kVec3Back, kVec3Forward) * kVec3Forward, kVec3Back);
}

// The threshold lies near a length of 1e-5: 0.9e-5 gives the zero vector, while 1.1e-5 gives a
// full unit vector.
TEST(MathVector, NormalizeGivesZeroBelowTheThreshold) {
  EXPECT_EQ(Normalize(Vec3(1e-6f, 0, 0)), kVec3Zero);
  EXPECT_EQ(Normalize(Vec3(0, 0.9e-5f, 0)), kVec3Zero);
  EXPECT_EQ(Normalize(kVec3Zero), kVec3Zero);
  ExpectVecNear(Normalize(Vec3(0, 0, 1.1e-5f)), kVec3Forward);
  ExpectVecNear(Normalize(Vec3(3, 0, 4)), Vec3(0.6f, 0, 0.8f));
  ExpectVecNear(Vec3(Normalize(Vec2(0, -2)), 0), kVec3Down);
}

TEST(MathVector, EqualMeansSquaredDistanceBelow1e10) {
  // Squared distance 0.81e-10 is below the limit; 1.1e-5 squares to 1.21e-10 and is above it.
  EXPECT_TRUE(Equal(kVec3Zero, Vec3(0.9e-5f, 0, 0)));
  EXPECT_FALSE(Equal(kVec3Zero, Vec3(1.1e-5f, 0, 0)));
  EXPECT_TRUE(Equal(kVec3Zero, Vec3(5e-6f, 5e-6f, 5e-6f)));   // 0.75e-10
  EXPECT_FALSE(Equal(kVec3Zero, Vec3(6e-6f, 6e-6f, 6e-6f)));  // 1.08e-10
}

TEST(MathVector, AngleBetweenVectors) {
  // A zero vector has no direction, so its angle to anything is defined as 0 instead of NaN.
  struct Case {
    Vec3 a, b;
    float degrees;
  };
  const Case cases[] = {
      {kVec3Forward, kVec3Right, 90},  {kVec3Forward, kVec3Back, 180}, {kVec3Forward, Vec3(0, 0, 12), 0},
      {Vec3(1, 1, 0), kVec3Right, 45}, {kVec3Zero, kVec3Right, 0},     {kVec3Up, kVec3Zero, 0},
      {kVec3Zero, kVec3Zero, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(Angle(c.a, c.b), c.degrees, 1e-4f);
  // Rounding pushes the cosine past 1 for some vectors; the clamp keeps it a number.
  for (const Vec3& v : {Vec3(0.1f, 0.2f, 0.3f), Vec3(1e3f, -7.7f, 3.3f), Vec3(1e-3f, 1e-3f, 0)}) {
    const float a = Angle(v, v * 3.0f);
    EXPECT_FALSE(std::isnan(a));
    EXPECT_NEAR(a, 0.0f, 1e-3f);
    // The opposite vector tests the other end of the range, where rounding can push the cosine
    // below -1.
    EXPECT_NEAR(Angle(v, -v), 180.0f, 1e-3f);
  }
}

TEST(MathVector, SignedAngleFollowsRotationAboutTheAxis) {
  EXPECT_NEAR(SignedAngle(kVec3Forward, kVec3Right, kVec3Up), 90.0f, 1e-4f);
  EXPECT_NEAR(SignedAngle(kVec3Forward, kVec3Left, kVec3Up), -90.0f, 1e-4f);
  for (float deg : {-170.0f, -30.0f, 10.0f, 120.0f}) {
    const Vec3 axis = Normalize(Vec3(0.2f, 1, -0.3f));
    // Perpendicular to the axis, so the rotation sweeps it through the full angle. A vector tilted
    // towards the axis would move by less than deg.
    const Vec3 a = Normalize(Cross(axis, kVec3Right));
    EXPECT_NEAR(SignedAngle(a, AngleAxis(deg, axis) * a, axis), deg, 1e-3f);
  }
}

TEST(MathVector, ProjectionsAndReflect) {
  const Vec3 v(3, 4, 5);
  // The vector projected on need not be unit length: the dot product 8 over the squared length 4
  // gives 2 * (0, 2, 0) = (0, 4, 0).
  ExpectVecNear(Project(v, Vec3(0, 2, 0)), Vec3(0, 4, 0));
  ExpectVecNear(ProjectOnPlane(v, Vec3(0, 2, 0)), Vec3(3, 0, 5));
  // Projecting on nothing gives zero, so removing that part on the next line leaves v exactly as
  // it was.
  EXPECT_EQ(Project(v, kVec3Zero), kVec3Zero);
  EXPECT_EQ(ProjectOnPlane(v, kVec3Zero), v);
  ExpectVecNear(Reflect(Vec3(1, -1, 0), kVec3Up), Vec3(1, 1, 0));
  ExpectVecNear(Cross(kVec3Right, kVec3Up), kVec3Forward);
  // Length 50 is cut to 5, a factor of 0.1. A vector within the limit comes back unchanged.
  ExpectVecNear(ClampMagnitude(Vec3(0, 30, 40), 5), Vec3(0, 3, 4));
  EXPECT_EQ(ClampMagnitude(Vec3(0, 3, 0), 5), Vec3(0, 3, 0));
}

TEST(MathVector, MoveTowardsNeverOvershoots) {
  struct Case {
    float current, target, maxDelta, expected;
  };
  // The step follows the sign of the distance, as in 5 towards -5 by 4, which gives 1. A step as
  // large as the distance or larger returns the target.
  const Case cases[] = {
      {0, 10, 3, 3}, {0, 10, 10, 10}, {0, 10, 25, 10}, {5, -5, 4, 1}, {5, -5, 100, -5}, {2, 2, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(MoveTowards(c.current, c.target, c.maxDelta), c.expected);
  }
  const Vec3 target(3, 0, 4);  // 5 m away
  ExpectVecNear(MoveTowards(kVec3Zero, target, 1.0f), Vec3(0.6f, 0, 0.8f));
  EXPECT_EQ(MoveTowards(kVec3Zero, target, 5.0f), target);
  EXPECT_EQ(MoveTowards(kVec3Zero, target, 7.0f), target);
  EXPECT_EQ(MoveTowards(target, target, 1.0f), target);
  // Stepping repeatedly lands exactly on the target and stays there.
  Vec3 p = kVec3Zero;
  // Seven steps of 0.7 cover 4.9 of the 5 m, the eighth is cut to the last 0.1, and the other
  // twelve must not move it.
  for (int i = 0; i < 20; ++i) {
    p = MoveTowards(p, target, 0.7f);
    EXPECT_LE(Distance(kVec3Zero, p), 5.0f + 1e-5f);
  }
  EXPECT_EQ(p, target);
}

TEST(MathScalar, IntConversionsSaturate) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  EXPECT_EQ(SaturatingAdd(2, 3), 5);
  EXPECT_EQ(SaturatingAdd(kMax, 1000), kMax);
  EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
  // The extremes of opposite sign cancel to -1 without overflow, so nothing is clamped here.
  EXPECT_EQ(SaturatingAdd(kMax, kMin), -1);
  struct Case {
    float value;
    int expected;
  };
  // Truncates towards zero. 2147483520 is the largest float below 2^31 and still converts exactly;
  // from 2^31 on, a plain cast would be undefined behaviour, so the result is clamped. NaN gives
  // 0.
  for (Case c : {Case{2.9f, 2}, Case{-2.9f, -2}, Case{0.0f, 0}, Case{2147483520.0f, 2147483520},
                 Case{2147483648.0f, kMax}, Case{1e30f, kMax}, Case{-2147483648.0f, kMin}, Case{-1e30f, kMin},
                 Case{std::numeric_limits<float>::infinity(), kMax}, Case{std::nanf(""), 0}}) {
    EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
  }
}

TEST(MathScalar, WrapsAndAngles) {
  EXPECT_FLOAT_EQ(Repeat(725, 360), 5);
  // Wraps upward for negative input, where fmod would return -1.
  EXPECT_FLOAT_EQ(Repeat(-1, 360), 359);
  // Climbs to 2 and comes back, so 3 is reflected to 1.
  EXPECT_FLOAT_EQ(PingPong(3, 2), 1);
  EXPECT_FLOAT_EQ(PingPong(0.5f, 2), 0.5f);
  // The plain difference is 340; the short way round is -20. An exact half turn counts as +180.
  EXPECT_FLOAT_EQ(DeltaAngle(10, 350), -20);
  EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(DeltaAngle(0, 540), 180);
  EXPECT_FLOAT_EQ(MoveTowardsAngle(350, 10, 5), 355);
  // A step past the remaining 20 degrees returns the target as given, 10 and not 370.
  EXPECT_FLOAT_EQ(MoveTowardsAngle(350, 10, 30), 10);
  // Halfway along the short arc is 350 + 10 = 360, and the result is not wrapped back to 0.
  EXPECT_FLOAT_EQ(LerpAngle(350, 10, 0.5f), 360);
  EXPECT_FLOAT_EQ(InverseLerp(10, 20, 15), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerp(10, 20, 40), 1);
  // An empty range gives 0 instead of dividing 0 by 0.
  EXPECT_FLOAT_EQ(InverseLerp(3, 3, 3), 0);
  EXPECT_FLOAT_EQ(Lerp(2, 4, 1.5f), 4);
  EXPECT_FLOAT_EQ(LerpUnclamped(2, 4, 1.5f), 5);
  EXPECT_TRUE(Approximately(1.0f, 1.0f + 5e-7f));
  // The tolerance grows with the size of the numbers: 0.5 is close enough at a million, while 1e-5
  // is too far from 0.
  EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));
  EXPECT_FALSE(Approximately(1.0f, 1.001f));
  EXPECT_FALSE(Approximately(0.0f, 1e-5f));
}

TEST(MathSlerp, ClampsTAndTakesTheShortArc) {
  const Quat a = Euler(0, 10, 0);
  const Quat b = Euler(0, 90, 0);
  ExpectSameRotation(Slerp(a, b, 2.0f), b);
  ExpectSameRotation(Slerp(a, b, -1.0f), a);
  // Halfway through the 80 degree arc from 10 lands on 50. Unclamped, t = 1.5 gives 10 + 120 =
  // 130.
  ExpectSameRotation(Slerp(a, b, 0.5f), Euler(0, 50, 0));
  ExpectSameRotation(SlerpUnclamped(a, b, 1.5f), Euler(0, 130, 0));
  // -b is the same rotation; the short way round is still 40 degrees.
  ExpectSameRotation(Slerp(a, -b, 0.5f), Euler(0, 50, 0));

  // Direction halfway round, length halfway between 1 and 2.
  const float h = 1.5f / std::sqrt(2.0f);
  ExpectVecNear(Slerp(kVec3Forward, Vec3(2, 0, 0), 0.5f), Vec3(h, 0, h));
  ExpectVecNear(Slerp(kVec3Forward, Vec3(2, 0, 0), 3.0f), Vec3(2, 0, 0));
  // Opposite vectors have no single plane to turn in, so only the length and the angle covered are
  // checked, not the direction.
  EXPECT_NEAR(Magnitude(Slerp(kVec3Forward, kVec3Back, 0.5f)), 1.0f, 1e-5f);
  EXPECT_NEAR(Angle(Slerp(kVec3Forward, kVec3Back, 0.25f), kVec3Forward), 45.0f, 1e-3f);
  ExpectVecNear(Lerp(kVec3Zero, Vec3(2, 4, 6), 0.5f), Vec3(1, 2, 3));
  ExpectVecNear(Lerp(kVec3Zero, Vec3(2, 4, 6), 9.0f), Vec3(2, 4, 6));
}

TEST(MathSlerp, RotateTowardsStepsByAtMostMaxDegrees) {
  const Quat from = kQuatIdentity;
  const Quat to = Euler(0, 100, 0);
  EXPECT_NEAR(Angle(from, to), 100.0f, 1e-3f);
  ExpectSameRotation(RotateTowards(from, to, 30.0f), Euler(0, 30, 0));
  ExpectSameRotation(RotateTowards(from, to, 150.0f), to);
  Quat q = from;
  // Ten steps cover the 100 degrees; the two extra ones must stay on the target.
  for (int i = 0; i < 12; ++i) q = RotateTowards(q, to, 10.0f);
  EXPECT_LT(Angle(q, to), 1e-2f);
  // The cosine of so small a half angle rounds to 1 in float, so an arc cosine alone would report
  // 0.
  EXPECT_NEAR(Angle(Euler(0, 5, 0), Euler(0, 5.01f, 0)), 0.01f, 2e-3f);  // small angles resolve
}

TEST(MathSmoothDamp, ConvergesWithoutOvershoot) {
  float value = 0.0f;
  float velocity = 0.0f;
  float previous = value;
  for (int i = 0; i < 300; ++i) {
    // The velocity is passed by reference and carries the state from step to step, so the caller
    // must keep one variable per damped value. An infinite maximum speed means no limit.
    value = SmoothDamp(value, 10.0f, velocity, 0.3f, std::numeric_limits<float>::infinity(), 0.02f);
    ASSERT_GE(value, previous) << "step " << i;
    ASSERT_LE(value, 10.0f) << "step " << i;
    previous = value;
  }
  EXPECT_NEAR(value, 10.0f, 1e-3f);
  // About smoothTime to cover most of the way.
  value = 0.0f;
  velocity = 0.0f;
  // 15 steps of 0.02 s make 0.3 s, exactly one smoothTime.
  for (int i = 0; i < 15; ++i) value = SmoothDamp(value, 10.0f, velocity, 0.3f, 1e9f, 0.02f);
  EXPECT_GT(value, 5.0f);
  EXPECT_LT(value, 9.5f);
}

TEST(MathSmoothDamp, IncomingVelocityStopsAtTheTarget) {
  float value = 0.0f;
  float velocity = 200.0f;  // far too fast: the naive spring would fly past
  // At 200 per second the step alone could cover 4 units, with the target only 1 away.
  value = SmoothDamp(value, 1.0f, velocity, 0.3f, 1e9f, 0.02f);
  EXPECT_EQ(value, 1.0f);
  // The velocity is cleared as well; if kept, it would push the value past the target on the next
  // step.
  EXPECT_EQ(velocity, 0.0f);

  Vec3 v3 = kVec3Zero;
  Vec3 vel3(0, 0, 200);
  const Vec3 target(0, 0, 1);
  v3 = SmoothDamp(v3, target, vel3, 0.3f, 1e9f, 0.02f);
  EXPECT_EQ(v3, target);
  EXPECT_EQ(vel3, kVec3Zero);
}

TEST(MathSmoothDamp, MaxSpeedLimitsTheStep) {
  float value = 0.0f;
  float velocity = 0.0f;
  for (int i = 0; i < 100; ++i) {
    const float before = value;
    value = SmoothDamp(value, 100.0f, velocity, 0.5f, 2.0f, 0.02f);
    // At most 2 * 0.02 = 0.04 per step, with a factor of 1.001 left for rounding.
    ASSERT_LE(value - before, 2.0f * 0.02f * 1.001f) << "step " << i;
  }
  // 100 steps of 0.04 allow 4 at most, so more than 3 shows that the limit is nearly used up.
  EXPECT_GT(value, 3.0f);  // ...but it does move at close to that speed

  Vec3 p = kVec3Zero;
  Vec3 vel = kVec3Zero;
  // The target is 50 away on two axes at once. The limit applies to the length of the step, so the
  // path must not bend as it would with a limit per axis.
  const Vec3 target(30, -40, 0);
  for (int i = 0; i < 100; ++i) {
    const Vec3 before = p;
    p = SmoothDamp(p, target, vel, 0.5f, 2.0f, 0.02f);
    ASSERT_LE(Distance(p, before), 2.0f * 0.02f * 1.001f) << "step " << i;
    // Stays on the line to the target.
    ASSERT_NEAR(Angle(p, target), 0.0f, 1e-2f);
  }
}

// With no time passed, value and velocity must both come back exactly. Any division by the step
// would turn them into NaN or infinity.
TEST(MathSmoothDamp, ZeroDeltaTimeChangesNothing) {
  float velocity = 3.0f;
  EXPECT_EQ(SmoothDamp(1.0f, 5.0f, velocity, 0.2f, 10.0f, 0.0f), 1.0f);
  EXPECT_EQ(velocity, 3.0f);
  Vec3 vel(1, 2, 3);
  EXPECT_EQ(SmoothDamp(kVec3One, kVec3Zero, vel, 0.2f, 10.0f, 0.0f), kVec3One);
  EXPECT_EQ(vel, Vec3(1, 2, 3));
}

TEST(MathVector, IsFiniteCatchesNanAndInfinity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 3e30 is finite although its square overflows float, so a test based on the squared length
  // would wrongly reject it.
  EXPECT_TRUE(IsFinite(Vec3(1, -2, 3e30f)));
  EXPECT_FALSE(IsFinite(Vec3(nan, 0, 0)));
  EXPECT_FALSE(IsFinite(Vec3(0, -inf, 0)));
  EXPECT_FALSE(IsFinite(Vec3(0, 0, inf)));
  EXPECT_FALSE(IsFinite(Quat(1, 0, nan, 0)));
  EXPECT_TRUE(IsFinite(kQuatIdentity));
}

TEST(MathMatrix, TrsScalesThenRotatesThenMoves) {
  const Vec3 position(1, 2, 3);
  const Quat rotation = Euler(0, 90, 0);
  const Vec3 scale(2, 3, 4);
  const Mat4 m = TRS(position, rotation, scale);
  const Vec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0.5f, -1, 2}};
  for (const Vec3& p : points) {
    // For (1, 0, 0): scaling gives (2, 0, 0), the yaw turns it to (0, 0, -2), and moving it gives
    // (1, 2, 1).
    ExpectVecNear(TransformPoint(m, p), position + rotation * (scale * p), 1e-5f);
    // A vector is a direction with a length, so the translation is left out.
    ExpectVecNear(TransformVector(m, p), rotation * (scale * p), 1e-5f);
    ExpectVecNear(TransformPoint(Inverse(m), TransformPoint(m, p)), p, 1e-5f);
  }
  ExpectSameRotation(ToQuat(ToMat4(rotation)), rotation);
  const Vec3 v(0.3f, -2, 5);
  ExpectVecNear(InverseRotate(rotation, Rotate(rotation, v)), v);
  ExpectVecNear(Inverse(rotation) * (rotation * v), v);
}

TEST(MathRotation, AngleAxisAndFromTo) {
  // A zero axis defines no rotation, so the angle is ignored. Any other axis is used by direction
  // only, as the length of 7 below shows.
  EXPECT_EQ(AngleAxis(45, kVec3Zero), kQuatIdentity);
  ExpectSameRotation(AngleAxis(90, Vec3(0, 7, 0)), Euler(0, 90, 0));
  // Covers a quarter turn, a nearly opposite pair, an exactly opposite pair, where the cross
  // product is zero and any perpendicular axis will do, and a pair of unequal lengths.
  const Vec3 pairs[][2] = {{kVec3Forward, kVec3Up},
                           {kVec3Right, Vec3(-1, 0.001f, 0)},
                           {kVec3Up, kVec3Down},
                           {Vec3(1, 2, 3), Vec3(-3, 0, 1)}};
  for (const auto& p : pairs) {
    ExpectVecNear(FromToRotation(p[0], p[1]) * Normalize(p[0]), Normalize(p[1]), 1e-4f);
  }
}

}  // namespace
}  // namespace vigil::math
