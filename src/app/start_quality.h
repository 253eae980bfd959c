#pragma once
// The graphics quality a run starts at, before the settings screen applies the player's own
// choice. Given on the command line, that one. Otherwise, while the player has not chosen
// (no stored "Quality"), the quality this machine holds at 60 frames a second: measured by a
// short probe on the first run that has a window, and kept under its own key so later runs
// start at once. The probe never writes "Quality": that stays the player's choice.
#include <string_view>

#include "platform/render/quality_probe.h"

namespace vigil {
class RenderBackend;
class StoredSettings;
}  // namespace vigil

namespace vigil::app {

inline constexpr std::string_view kKeyProbedQuality = "QualityProbed";

// -1 when the engine's default stays: the player has chosen (the settings apply it), or there
// is nothing to measure with (no window back end) and nothing measured before.
int StartQuality(int option, StoredSettings* settings, RenderBackend* windowBackend, int width, int height,
                 double budgetMs = kSixtyFpsBudgetMs);

}  // namespace vigil::app
