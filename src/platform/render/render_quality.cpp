#include "platform/render/render_quality.h"

#include <algorithm>

namespace vigil {

namespace {
// 0: the near city, no shadows. 1: most of the city, hard shadows from a small map (a
// software rasteriser pays for every texel each frame). 2: all of it, soft shadows, 4x MSAA.
constexpr QualitySettings kLevels[kQualityLevels] = {
    {140.0f, 0.0f, 0, 0, false, 0},
    {320.0f, 60.0f, 512, 1, false, 0},
    {1e9f, 110.0f, 2048, 4, true, 4},
};
}  // namespace

const QualitySettings& QualitySettingsFor(int quality) { return kLevels[std::clamp(quality, 0, kQualityLevels - 1)]; }

}  // namespace vigil
