#include "platform/render/render_quality.h"

#include <algorithm>

namespace vigil {

namespace {
// Measured on a software rasteriser with two threads, where a frame's cost is almost all per
// pixel: the world's pixels, shadow-map texels and shadow lookups. 0: the near city, no
// shadows, the world at half resolution. 1: most of the city with hard shadows from a small
// map, also at half resolution. 2: all of the city at full resolution, shadows filtered once
// (a 2 x 2 blend) from a larger map. There 4x multisampling costs three frames of level 2,
// and the 4-lookup soft shadows about one, so no level uses them.
constexpr QualitySettings kLevels[kQualityLevels] = {
    {140.0f, 0.0f, 0, 0, false, 0, 0.5f},
    {320.0f, 60.0f, 512, 1, false, 0, 0.5f},
    {1e9f, 110.0f, 1024, 1, true, 0, 1.0f},
};
}  // namespace

const QualitySettings& QualitySettingsFor(int quality) { return kLevels[std::clamp(quality, 0, kQualityLevels - 1)]; }

}  // namespace vigil
