// The value records and the math helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/utility/axs_math.h"
#include "platform/utility/float_min_max.h"
#include "platform/utility/float_origin.h"
#include "platform/utility/int_origin.h"

namespace vigil {
namespace {

struct RangeCase {
  float value;
  bool inRange;
};

// Each RangeCase runs as its own test, so one wrong bound is reported without hiding the others.
class CrashAngleRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CrashAngleRange, BoundsAreIncluded) {
  const FloatMinMax crashAngle(40.0f, 90.0f);
  EXPECT_EQ(crashAngle.IsInRange(GetParam().value), GetParam().inRange);
}

// 39.99 and 90.01 sit just outside the two bounds, while 40 and 90 themselves count as inside. NaN
// compares false with everything, so a check rewritten as "not below min and not above max" would
// wrongly let it in.
INSTANTIATE_TEST_SUITE_P(Angles, CrashAngleRange,
                         ::testing::Values(RangeCase{39.99f, false}, RangeCase{40.0f, true}, RangeCase{65.0f, true},
                                           RangeCase{90.0f, true}, RangeCase{90.01f, false}, RangeCase{NAN, false}));

TEST(ValueRecords, HoldTheirFieldsInOrderAndCopyByValue) {
  FloatMinMax ground(0.15f, 100.0f);
  // The two-argument constructor sets only the bounds; current starts at 0 even though that lies
  // below min here.
  EXPECT_EQ(ground.current, 0.0f);
  FloatMinMax copy = ground;
  copy.current = 5.0f;
  EXPECT_EQ(ground.current, 0.0f);
  EXPECT_EQ(copy.min, 0.15f);
  EXPECT_FALSE(FloatMinMax(5.0f, 1.0f).IsInRange(3.0f));  // an inverted range holds nothing

  FloatOrigin rolling(45.0f);
  EXPECT_EQ(rolling.origin, 45.0f);
  EXPECT_EQ(rolling.current, 0.0f);
  IntOrigin chain(3);
  chain.current = 2;
  const IntOrigin saved = chain;
  chain.current = 0;
  EXPECT_EQ(saved.current, 2);
  EXPECT_EQ(saved.origin, 3);
}

struct AngleCase {
  float in;
  float out;
};

class NormalizeAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(NormalizeAngle, BringsDegreesIntoMinus180To180) {
  EXPECT_FLOAT_EQ(AXSMath::NormalizeAngle(GetParam().in), GetParam().out);
}

// The result range leaves out -180 and includes 180, so -180 becomes 180. More than one turn must
// also come off: 725 - 2 * 360 = 5.
INSTANTIATE_TEST_SUITE_P(Degrees, NormalizeAngle,
                         ::testing::Values(AngleCase{0.0f, 0.0f}, AngleCase{180.0f, 180.0f}, AngleCase{-180.0f, 180.0f},
                                           AngleCase{190.0f, -170.0f}, AngleCase{350.0f, -10.0f},
                                           AngleCase{-350.0f, 10.0f}, AngleCase{725.0f, 5.0f}, AngleCase{-0.0f, 0.0f}));

TEST(AXSMathTest, HelpersDoWhatTheySay) {
  EXPECT_EQ(AXSMath::NormalizeAngles(Vec3(270.0f, 90.0f, 360.0f)), Vec3(-90.0f, 90.0f, 0.0f));
  // The angle is normalized before it is clamped: 350 becomes -10 and already fits, while 300
  // becomes -60 and stops at -30. Clamping first would give 30 for both.
  EXPECT_FLOAT_EQ(AXSMath::ClampAngle(350.0f, -30.0f, 30.0f), -10.0f);
  EXPECT_FLOAT_EQ(AXSMath::ClampAngle(300.0f, -30.0f, 30.0f), -30.0f);
  // The factor is rate times step, held within 0 to 1: 18 * 0.02 = 0.36, 100 * 0.02 = 2 is cut to
  // 1, and a negative rate gives 0.
  EXPECT_FLOAT_EQ(AXSMath::SmoothFactor(18.0f, 0.02f), 0.36f);
  EXPECT_FLOAT_EQ(AXSMath::SmoothFactor(100.0f, 0.02f), 1.0f);
  EXPECT_FLOAT_EQ(AXSMath::SmoothFactor(-1.0f, 0.02f), 0.0f);
  EXPECT_TRUE(AXSMath::IsInLayerMask(8, LayerMask::Of(0, 8)));
  EXPECT_FALSE(AXSMath::IsInLayerMask(7, LayerMask::Of(0, 8)));
  // Index 32 is refused even by the full mask.
  EXPECT_FALSE(AXSMath::IsInLayerMask(32, LayerMask::Everything()));
  EXPECT_TRUE(AXSMath::IsInLayerMask(0, LayerMask(1)));  // mask value 1 is layer 0
  // Height is dropped before normalizing: (3, 4) has length 5, giving 0.6 and 0.8. A purely
  // vertical vector has no length left and must yield zero, not a division by zero.
  EXPECT_EQ(AXSMath::HorizontalDirection(Vec3(3.0f, 5.0f, 4.0f)), Vec3(0.6f, 0.0f, 0.8f));
  EXPECT_EQ(AXSMath::HorizontalDirection(Vec3(0.0f, -2.0f, 0.0f)), Vec3(0.0f));
}

}  // namespace
}  // namespace vigil
