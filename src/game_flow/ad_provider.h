#pragma once
// Where advertisements come from. No advertising network can be reached from this build, so
// two sources ship: "none" (nothing is ever ready) and "house" (our own cross-promotion
// artwork, always ready). The manager keeps what is on screen; a provider only says whether
// a slot has something to show and which artwork that is.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

enum class AdSlot { Banner, RectBanner, Interstitial, Rewarded };
inline constexpr std::size_t kAdSlotCount = 4;

std::string_view AdSlotName(AdSlot slot);

class AdProvider {
 public:
  virtual ~AdProvider() = default;
  virtual std::string_view Name() const = 0;
  // Whether the slot has an advertisement to show right now.
  virtual bool IsReady(AdSlot slot) const = 0;
  // Takes the next advertisement of a ready slot: the name of its artwork, valid while the
  // provider lives. Empty when the slot is not ready.
  virtual std::string_view Take(AdSlot slot) = 0;
};

class NoAdProvider final : public AdProvider {
 public:
  static constexpr std::string_view kName = "none";
  std::string_view Name() const override { return kName; }
  bool IsReady(AdSlot) const override { return false; }
  std::string_view Take(AdSlot) override { return {}; }
};

// Cycles through our own artwork per slot, so repeated shows promote different games.
class HouseAdProvider final : public AdProvider {
 public:
  static constexpr std::string_view kName = "house";
  HouseAdProvider();
  std::string_view Name() const override { return kName; }
  bool IsReady(AdSlot slot) const override;
  std::string_view Take(AdSlot slot) override;

 private:
  std::array<std::vector<std::string>, kAdSlotCount> artwork_;
  std::array<std::size_t, kAdSlotCount> next_{};
};

// "none" or "house"; null for any other name.
std::unique_ptr<AdProvider> MakeAdProvider(std::string_view name);

}  // namespace vigil
