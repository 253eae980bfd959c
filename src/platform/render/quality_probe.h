#pragma once
// Which graphics quality this machine draws at 60 frames a second. A short measured probe:
// a stand-in street (rows of buildings, the sun, a street-level camera, drawn at the picture's
// size) is drawn and waited for at each quality from the highest down; the first whose median
// frame fits the budget is the answer, else the lowest. A level whose first frame already
// takes three budgets is not timed further.
#include <array>
#include <functional>

#include "platform/render/render_backend.h"

namespace vigil {

struct QualityProbeResult {
  int quality = 0;
  std::array<double, 3> medianMs{-1.0, -1.0, -1.0};  // -1: not tried
};

inline constexpr double kSixtyFpsBudgetMs = 1000.0 / 60.0;

// `nowMs` reads a monotonic clock in milliseconds (the steady clock unless given).
QualityProbeResult ProbeQuality(RenderBackend& backend, int width, int height, double budgetMs = kSixtyFpsBudgetMs,
                                int frames = 3, const std::function<double()>& nowMs = {});

}  // namespace vigil
