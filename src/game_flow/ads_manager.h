#pragma once
// The advertising and analytics service. One instance lives for the whole run of an engine:
// the first copy (placed in the splash scene) survives every scene load; a copy that a later
// scene brings along removes itself. Callers reach it through AdsManager::Instance.
//
// Every operation returns at once and never touches the time scale. Advertisements come from
// an AdProvider ("house" by default, "none" shows nothing); what is on screen is kept here as
// plain state for the renderer and state dumps. The house interstitial and the rewarded clip
// count real (unscaled) time, so they run the same in a paused level and in the menu.
//
// Analytics: LogEvent appends one JSON object per line, {"time":..,"runTime":..,"name":..},
// to the analytics log. The backend opens that file when the service starts and takes events
// once analyticsInitDelay seconds of real time have passed since then, like a remote SDK that
// needs a moment to come up; events before that, or when the file cannot be opened, are
// dropped. Logged names are also kept in order in memory (Events()).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game_flow/ad_provider.h"
#include "platform/core/component.h"
#include "platform/core/engine_instance.h"
#include "platform/storage/line_log.h"

namespace vigil {

class AdsManager : public Component {
 public:
  // The running service of the current engine; empty once it is destroyed.
  static inline EngineInstance<AdsManager> Instance;
  static constexpr std::int32_t kRewardCoins = 1000;
  static constexpr std::string_view kDefaultAnalyticsFile = "analytics.jsonl";

  AdsManager();

  // Settings, read when the service starts.
  std::string provider;  // "house" or "none"; anything else falls back to "house"
  // Empty: analytics.jsonl in the data folder of the stored settings; when those live only
  // in memory, analytics stay in memory too.
  std::string analyticsLogPath;
  double analyticsInitDelay;   // s of real time before the backend takes events
  double interstitialSeconds;  // the house interstitial closes itself after this
  double rewardedClipSeconds;  // length of the rewarded clip

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Advertisements.
  void ShowBannerAd();
  void HideBannerAd();
  void ShowRectBannerAd();
  void HideRectBannerAd();
  void ShowNonVideoInterstitialAd();
  void CloseInterstitialAd();
  // Plays the rewarded clip; watching it to the end adds kRewardCoins to "Price" and
  // refreshes the main menu's coin text. Closing it early pays nothing.
  void ShowRewardedAd();
  void CloseRewardedAd();

  // Analytics.
  void LogEvent(std::string_view name);
  bool AnalyticsReady() const;

  // State for the renderer and dumps.
  bool BannerVisible() const { return Slot(AdSlot::Banner).shown; }
  bool RectVisible() const { return Slot(AdSlot::RectBanner).shown; }
  bool InterstitialVisible() const { return Slot(AdSlot::Interstitial).shown; }
  bool RewardedPlaying() const { return Slot(AdSlot::Rewarded).shown; }
  double RewardedRemaining() const { return Slot(AdSlot::Rewarded).remaining; }
  const std::string& BannerArtwork() const { return Slot(AdSlot::Banner).artwork; }
  const std::string& InterstitialArtwork() const { return Slot(AdSlot::Interstitial).artwork; }
  const std::string& RewardedArtwork() const { return Slot(AdSlot::Rewarded).artwork; }
  int RewardsPaid() const { return rewardsPaid_; }
  std::string_view ProviderName() const;
  // Names logged so far, in order; dropped ones are only counted.
  const std::vector<std::string>& Events() const { return events_; }
  std::size_t DroppedEvents() const { return dropped_; }
  // The analytics file ("" when analytics stay in memory).
  const std::filesystem::path& AnalyticsPath() const { return analyticsPath_; }

  // {"time":<unix s>,"runTime":<s>,"name":"..."}: the name escaped for JSON, invalid UTF-8
  // replaced by U+FFFD so every line parses.
  static std::string AnalyticsLine(double unixSeconds, double runSeconds, std::string_view name);
  // The same into `line`, reusing its storage.
  static void WriteAnalyticsLine(std::string& line, double unixSeconds, double runSeconds, std::string_view name);

 private:
  // What each ad slot shows now; the timed ones (interstitial, rewarded clip) count down.
  struct SlotState {
    bool shown = false;
    double remaining = 0.0;  // s of real time, timed slots only
    std::string artwork;
  };
  SlotState& Slot(AdSlot slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const SlotState& Slot(AdSlot slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  // Shows the provider's next artwork in the slot unless it shows one already; `seconds`
  // for a timed slot.
  void ShowSlot(AdSlot slot, double seconds = 0.0);
  void HideSlot(AdSlot slot);

  AdProvider& Ads();
  void StartAnalytics();
  void PayReward();

  std::unique_ptr<AdProvider> provider_;
  bool serviceStarted_ = false;
  bool analyticsOpen_ = false;  // the backend came up (file open, or memory only)
  bool writeFailed_ = false;
  double readyAt_ = 0.0;
  std::filesystem::path analyticsPath_;
  LineLog analyticsFile_;
  std::vector<std::string> events_;
  std::string line_;  // the analytics line being written
  std::size_t dropped_ = 0;

  std::array<SlotState, kAdSlotCount> slots_;
  int rewardsPaid_ = 0;
};

}  // namespace vigil
