// The quality a run starts at: the first run with a window measures it with the real GL back
// end (offscreen here, drawing the probe street), keeps it without touching the player's
// "Quality", and later runs take the kept one without drawing.
#include "app/start_quality.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/render/gl_backend.h"
#include "platform/storage/stored_settings.h"

namespace vigil::app {
namespace {

class StartQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    backend = GlBackend::CreateOffscreen(error);
    if (!backend) GTEST_SKIP() << "no GL here: " << error;
  }
  StoredSettings settings = StoredSettings::InMemory();
  std::unique_ptr<GlBackend> backend;
};

TEST_F(StartQualityTest, FirstRunKeepsTheHighestQualityThatFitsTheBudgetAndLeavesQualityUnwritten) {
  // A budget every machine meets: the highest quality is the first tried and holds.
  EXPECT_EQ(StartQuality(-1, &settings, backend.get(), 320, 180, 1e9), 2);
  EXPECT_FALSE(settings.HasKey("Quality"));
  EXPECT_EQ(settings.GetInt(kKeyProbedQuality, -1), 2);
}

TEST_F(StartQualityTest, WhenNoQualityHoldsTheBudgetTheLowestIsKept) {
  const QualityProbeResult probe = ProbeQuality(*backend, 320, 180, 0.0);
  EXPECT_EQ(probe.quality, 0);
  // A zero budget rules 2 and 1 out by their first frames; the lowest is timed all the same.
  EXPECT_LT(probe.medianMs[2], 0.0);
  EXPECT_LT(probe.medianMs[1], 0.0);
  EXPECT_GE(probe.medianMs[0], 0.0);
  EXPECT_EQ(StartQuality(-1, &settings, backend.get(), 320, 180, 0.0), 0);
  EXPECT_EQ(settings.GetInt(kKeyProbedQuality, -1), 0);
  EXPECT_FALSE(settings.HasKey("Quality"));
}

TEST_F(StartQualityTest, LaterRunsTakeTheKeptQualityWithoutDrawing) {
  settings.SetInt(kKeyProbedQuality, 1);
  // No back end at all: the kept value is all there is to go on, and it is enough.
  EXPECT_EQ(StartQuality(-1, &settings, nullptr, 1280, 720), 1);
  EXPECT_EQ(StartQuality(-1, &settings, backend.get(), 1280, 720, 0.0), 1);
  EXPECT_EQ(settings.GetInt(kKeyProbedQuality, -1), 1);
}

TEST_F(StartQualityTest, ThePlayersChoiceAndTheCommandLineAreNeverProbedOver) {
  settings.SetInt("Quality", 1);
  EXPECT_EQ(StartQuality(-1, &settings, backend.get(), 320, 180, 0.0), -1);
  EXPECT_FALSE(settings.HasKey(kKeyProbedQuality));
  StoredSettings fresh = StoredSettings::InMemory();
  EXPECT_EQ(StartQuality(0, &fresh, backend.get(), 320, 180, 1e9), 0);
  EXPECT_FALSE(fresh.HasKey(kKeyProbedQuality));
  // Headless, nothing measured before: the default stays and nothing is stored.
  EXPECT_EQ(StartQuality(-1, &fresh, nullptr, 320, 180), -1);
  EXPECT_FALSE(fresh.HasKey(kKeyProbedQuality));
  EXPECT_FALSE(fresh.HasKey("Quality"));
}

}  // namespace
}  // namespace vigil::app
