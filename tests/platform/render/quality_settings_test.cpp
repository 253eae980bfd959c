// The quality table: each level draws more than the one below it, and out-of-range levels
// take the nearest row.
#include "platform/render/render_quality.h"

#include <gtest/gtest.h>

namespace vigil {
namespace {

TEST(QualitySettings, EachLevelCostsAtLeastTheOneBelowAndTheLowestHasNoShadowsOrMultisampling) {
  const QualitySettings& low = QualitySettingsFor(0);
  EXPECT_EQ(low.shadowDistance, 0.0f);
  EXPECT_EQ(low.shadowMapSize, 0);
  EXPECT_EQ(low.shadowTaps, 0);
  EXPECT_EQ(low.msaaSamples, 0);
  for (int q = 1; q < kQualityLevels; ++q) {
    SCOPED_TRACE(q);
    const QualitySettings& a = QualitySettingsFor(q - 1);
    const QualitySettings& b = QualitySettingsFor(q);
    EXPECT_GT(b.drawDistance, a.drawDistance);
    EXPECT_GT(b.shadowDistance, a.shadowDistance);
    EXPECT_GE(b.shadowMapSize, a.shadowMapSize);
    EXPECT_GE(b.shadowTaps, a.shadowTaps);
    EXPECT_GE(b.msaaSamples, a.msaaSamples);
    EXPECT_GT(b.shadowMapSize, 0) << "a shadowed level needs a map";
    EXPECT_TRUE(b.shadowTaps == 1 || b.shadowTaps == 4) << "the mesh shader has 1 and 4 tap variants only";
  }
}

TEST(QualitySettings, OutOfRangeLevelsTakeTheNearestRow) {
  EXPECT_EQ(&QualitySettingsFor(-3), &QualitySettingsFor(0));
  EXPECT_EQ(&QualitySettingsFor(kQualityLevels), &QualitySettingsFor(kQualityLevels - 1));
  EXPECT_NE(&QualitySettingsFor(0), &QualitySettingsFor(1));
}

}  // namespace
}  // namespace vigil
