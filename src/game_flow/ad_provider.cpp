#include "game_flow/ad_provider.h"

namespace vigil {

std::string_view AdSlotName(AdSlot slot) {
  switch (slot) {
    case AdSlot::Banner:
      return "banner";
    case AdSlot::RectBanner:
      return "rect";
    case AdSlot::Interstitial:
      return "interstitial";
    case AdSlot::Rewarded:
      return "rewarded";
  }
  // Reached only by a value that matches none of the enumerators.
  return "unknown";
}

HouseAdProvider::HouseAdProvider() {
  // Slots index the array directly, so the enumerators must stay numbered from 0 and below
  // kAdSlotCount.
  artwork_[static_cast<std::size_t>(AdSlot::Banner)] = {"house_banner_city_racer", "house_banner_sky_patrol"};
  artwork_[static_cast<std::size_t>(AdSlot::RectBanner)] = {"house_rect_city_racer", "house_rect_sky_patrol"};
  artwork_[static_cast<std::size_t>(AdSlot::Interstitial)] = {"house_interstitial_city_racer",
                                                              "house_interstitial_sky_patrol"};
  artwork_[static_cast<std::size_t>(AdSlot::Rewarded)] = {"house_rewarded_vigil_trailer"};
}

bool HouseAdProvider::IsReady(AdSlot slot) const { return !artwork_[static_cast<std::size_t>(slot)].empty(); }

std::string_view HouseAdProvider::Take(AdSlot slot) {
  const auto i = static_cast<std::size_t>(slot);
  const auto& list = artwork_[i];
  if (list.empty()) return {};
  const std::string& name = list[next_[i] % list.size()];
  next_[i] = (next_[i] + 1) % list.size();
  return name;
}

std::unique_ptr<AdProvider> MakeAdProvider(std::string_view name) {
  if (name == NoAdProvider::kName) return std::make_unique<NoAdProvider>();
  if (name == HouseAdProvider::kName) return std::make_unique<HouseAdProvider>();
  return nullptr;
}

}  // namespace vigil
