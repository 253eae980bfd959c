#include "platform/core/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/log.h"

namespace vigil {
namespace {

// Hermite basis on a segment of length d with s = (t - t0) / d:
//   v = h00 v0 + h10 d out0 + h01 v1 + h11 d in1
//   h00 = 2s^3 - 3s^2 + 1, h10 = s^3 - 2s^2 + s = s(1-s)^2, h01 = s^2(3 - 2s), h11 = s^3 - s^2.
// With flat tangents this is v0 + (v1 - v0) h01.

// The rope pull's speed factor: (0, 1), (0.95, 1.5), (1, 1), all tangents 0.
AnimationCurve MoveSpeedCurve() { return {{0.0f, 1.0f}, {0.95f, 1.5f}, {1.0f, 1.0f}}; }

// The rope pull's lift: (0, 0) out-tangent 0.35, (0.65, 0.06), (1, 0).
AnimationCurve OffsetYCurve() { return {{0.0f, 0.0f, 0.0f, 0.35f}, {0.65f, 0.06f}, {1.0f, 0.0f}}; }

struct Sample {
  float t;
  float expected;
};

TEST(AnimationCurve, RopeMoveSpeedCurveWorkedValues) {
  // t = 0.25:  s = 0.25/0.95 = 5/19,  h01 = (25/361)(47/19) = 1175/6859 = 0.171308
  //            v = 1 + 0.5 * 0.171308 = 1.085654
  // t = 0.5:   s = 10/19, h01 = (100/361)(37/19) = 3700/6859 = 0.539437 -> 1.269719
  // t = 0.975: second segment, s = 0.025/0.05 = 0.5, h01 = 0.5 -> 1.5 - 0.5 * 0.5 = 1.25
  // Keys give their values; outside [0, 1] the end keys (both 1) hold.
  const AnimationCurve curve = MoveSpeedCurve();
  const Sample samples[] = {{0.0f, 1.0f},    {0.25f, 1.085654f}, {0.5f, 1.269719f}, {0.95f, 1.5f},
                            {0.975f, 1.25f}, {1.0f, 1.0f},       {1.5f, 1.0f},      {-1.0f, 1.0f}};
  for (const Sample& s : samples) EXPECT_NEAR(curve.Evaluate(s.t), s.expected, 2e-6f) << s.t;
}

TEST(AnimationCurve, RopeOffsetYCurveWorkedValues) {
  // First segment, d = 0.65, d * out0 = 0.2275:
  // t = 0.25: s = 5/13,  h10 = (5/13)(64/169) = 320/2197 = 0.145653,
  //           h01 = (25/169)(29/13) = 725/2197 = 0.329995
  //           v = 0.2275 * 0.145653 + 0.06 * 0.329995 = 0.033136 + 0.019800 = 0.052936
  // t = 0.5:  s = 10/13, h10 = 90/2197 = 0.040965, h01 = 1900/2197 = 0.864816
  //           v = 0.2275 * 0.040965 + 0.06 * 0.864816 = 0.009320 + 0.051889 = 0.061208
  //           (the rising tangent overshoots the 0.06 key before it)
  // Second segment, d = 0.35, flat: v = 0.06 * h00
  // t = 0.95:  s = 6/7,   h00 = 1 - (36/49)(9/7) = 19/343   -> 0.003324
  // t = 0.975: s = 13/14, h00 = 1 - (169/196)(8/7) = 20/1372 -> 0.000875
  const AnimationCurve curve = OffsetYCurve();
  const Sample samples[] = {{0.0f, 0.0f},   {0.25f, 0.052936f}, {0.5f, 0.061208f},
                            {0.65f, 0.06f}, {0.95f, 0.003324f}, {0.975f, 0.000875f},
                            {1.0f, 0.0f},   {1.5f, 0.0f},       {-1.0f, 0.0f}};
  for (const Sample& s : samples) EXPECT_NEAR(curve.Evaluate(s.t), s.expected, 2e-6f) << s.t;
}

TEST(AnimationCurve, FlatTangentEnvelopesPeakAtTheirKeys) {
  // The spring rope's envelope: (0, 0), (0.6, 0.6), (1, 0). Midpoints of both segments have
  // h01 = 0.5, so both read 0.3.
  const AnimationCurve affect{{0.0f, 0.0f}, {0.6f, 0.6f}, {1.0f, 0.0f}};
  EXPECT_NEAR(affect.Evaluate(0.3f), 0.3f, 1e-6f);
  EXPECT_NEAR(affect.Evaluate(0.8f), 0.3f, 1e-6f);
  float previous = -1.0f;
  for (int i = 0; i <= 100; ++i) {
    const float t = i / 100.0f;
    const float v = affect.Evaluate(t);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 0.6f);
    if (t <= 0.6f) {
      EXPECT_GE(v, previous) << t;  // rising to the peak
    } else {
      EXPECT_LE(v, previous) << t;  // falling after it
    }
    previous = v;
  }
  EXPECT_FLOAT_EQ(affect.Evaluate(0.6f), 0.6f);

  // The wave rope's envelope is exactly 1 on its plateau between equal flat keys.
  const AnimationCurve wave{{0.0f, 0.0f}, {0.3f, 1.0f}, {0.8f, 1.0f}, {1.0f, 0.0f}};
  for (float t : {0.3f, 0.4f, 0.55f, 0.79f, 0.8f}) EXPECT_FLOAT_EQ(wave.Evaluate(t), 1.0f) << t;
  EXPECT_NEAR(wave.Evaluate(0.15f), 0.5f, 1e-6f);
  EXPECT_NEAR(wave.Evaluate(0.9f), 0.5f, 1e-6f);
}

TEST(AnimationCurve, TangentsAreSlopesScaledByTheKeyInterval) {
  // A straight line written as Hermite keys must stay straight whatever the interval.
  for (float length : {0.1f, 1.0f, 7.5f}) {
    const AnimationCurve line = AnimationCurve::Linear(2.0f, -1.0f, 2.0f + length, 3.0f);
    for (float s : {0.1f, 0.33f, 0.5f, 0.9f}) {
      EXPECT_NEAR(line.Evaluate(2.0f + s * length), -1.0f + 4.0f * s, 1e-5f) << length << " " << s;
    }
  }
  // In-tangent of the right key: slope 2 arriving at (1, 0) from (0, 0):
  // v(0.5) = h11 * 1 * 2 = (0.125 - 0.25) * 2 = -0.25.
  const AnimationCurve arriving{{0.0f, 0.0f}, {1.0f, 0.0f, 2.0f, 0.0f}};
  EXPECT_NEAR(arriving.Evaluate(0.5f), -0.25f, 1e-6f);
}

TEST(AnimationCurve, DegenerateCurves) {
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
  const AnimationCurve single{{3.0f, 7.0f, 5.0f, 5.0f}};
  for (float t : {-10.0f, 3.0f, 100.0f}) EXPECT_EQ(single.Evaluate(t), 7.0f);
  EXPECT_EQ(single.Evaluate(std::numeric_limits<float>::quiet_NaN()), 7.0f);

  const AnimationCurve c = AnimationCurve::Constant(0.0f, 2.0f, 4.0f);
  for (float t : {-1.0f, 0.7f, 3.0f}) EXPECT_EQ(c.Evaluate(t), 4.0f);

  const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 0.0f, 2.0f, 10.0f);
  EXPECT_NEAR(ease.Evaluate(1.0f), 5.0f, 1e-5f);
  EXPECT_LT(ease.Evaluate(0.2f), 0.2f / 2.0f * 10.0f);  // slow start
  EXPECT_EQ(AnimationCurve::Linear(1.0f, 2.0f, 1.0f, 5.0f).length(), 1u);

  // An infinite tangent makes a step that holds the left value.
  const float inf = std::numeric_limits<float>::infinity();
  const AnimationCurve step{{0.0f, 1.0f, 0.0f, inf}, {1.0f, 2.0f}};
  EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
  EXPECT_EQ(step.Evaluate(1.0f), 2.0f);
}

TEST(AnimationCurve, KeysStaySortedAndBounded) {
  AnimationCurve curve;
  EXPECT_EQ(curve.AddKey(1.0f, 10.0f), 0);
  EXPECT_EQ(curve.AddKey(0.0f, 0.0f), 0);
  EXPECT_EQ(curve.AddKey(0.5f, 5.0f), 1);
  EXPECT_EQ(curve.AddKey(0.5f, 99.0f), -1);  // time taken: unchanged
  EXPECT_EQ(curve.AddKey(std::numeric_limits<float>::quiet_NaN(), 1.0f), -1);
  ASSERT_EQ(curve.length(), 3u);
  EXPECT_EQ(curve[0].time, 0.0f);
  EXPECT_EQ(curve[1].value, 5.0f);
  EXPECT_EQ(curve[2].time, 1.0f);

  while (curve.length() < AnimationCurve::kMaxKeys) {
    ASSERT_GE(curve.AddKey(2.0f + static_cast<float>(curve.length()), 0.0f), 0);
  }
  EXPECT_EQ(curve.AddKey(-5.0f, 0.0f), -1);
  EXPECT_EQ(curve.length(), AnimationCurve::kMaxKeys);
  for (std::size_t i = 1; i < curve.length(); ++i) EXPECT_LT(curve[i - 1].time, curve[i].time);

  EXPECT_TRUE(curve.RemoveKey(1));
  EXPECT_FALSE(curve.RemoveKey(99));
  EXPECT_EQ(curve[1].time, 1.0f);
  EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f, 1e-5f);  // (0,0)-(1,10) flat: midpoint 5

  // Keys given out of order to the constructor are sorted too.
  const AnimationCurve shuffled{{1.0f, 1.0f}, {0.95f, 1.5f}, {0.0f, 1.0f}};
  EXPECT_EQ(shuffled, MoveSpeedCurve());
}

TEST(AnimationCurve, ConstructorReportsDroppedKeys) {
  LogCapture capture;
  const AnimationCurve curve{{0.0f, 1.0f}, {0.0f, 2.0f}};
  EXPECT_EQ(curve.length(), 1u);
  EXPECT_EQ(curve.Evaluate(0.0f), 1.0f);
  ASSERT_EQ(capture.errors().size(), 1u);
}

}  // namespace
}  // namespace vigil
