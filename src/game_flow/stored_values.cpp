#include "game_flow/stored_values.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "game_flow/stored_settings_keys.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"

namespace vigil {

void BringStoredValuesIntoRange(StoredSettings& settings) {
  struct Range {
    std::string_view key;
    std::int32_t low, high;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Range ranges[] = {
      {kKeyVigilLevel, 0, kLevelCount - 1}, {kKeyUnlockVigilLv, 1, kLevelCount}, {kKeyPrice, 0, kMax}};
  for (const Range& r : ranges) {
    if (!settings.HasKey(r.key)) continue;
    const std::int32_t value = settings.GetInt(r.key);
    const std::int32_t inRange = std::clamp(value, r.low, r.high);
    if (inRange == value) continue;
    const std::string range =
        r.high == kMax ? std::to_string(r.low) + " or more" : std::to_string(r.low) + ".." + std::to_string(r.high);
    Log::Error("Stored settings: \"" + std::string(r.key) + "\" is " + std::to_string(value) + ", outside " + range +
               "; using " + std::to_string(inRange));
    settings.SetInt(r.key, inRange);
  }
}

}  // namespace vigil
