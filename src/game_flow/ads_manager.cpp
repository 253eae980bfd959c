#include "game_flow/ads_manager.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "game_flow/stored_settings_keys.h"
#include "game_flow/vigil_menu.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"

namespace vigil {
namespace {

// Writes three decimals, so 1.5 becomes 1.500. JSON has no NaN or infinity, so those go out as
// 0.000. std::to_chars ignores the locale, which keeps the decimal sign a point.
void AppendFixed(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  out.append(buf, res.ec == std::errc() ? res.ptr : buf);
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so they are refused here. That is why
  // the range check further down has no case for two bytes.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07;
  } else return 0;
  // Must come before the loop reads the following bytes: a sequence cut off by the end of the
  // string counts as invalid.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits. For e2 82 ac, cp goes from 0x2 to 0x82 to 0x20ac.
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
      ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      // Skips one byte only, so a good character after a bad one survives: c3 followed by 'A'
      // gives the replacement and then A.
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
}

double UnixSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A negative or non-finite step counts as no time passed. Otherwise a NaN would stick in the
// countdown, no comparison with it would hold, and the ad would stay up. The result may fall below
// zero.
double Remaining(double left, double step) {
  if (!std::isfinite(step) || step < 0.0) step = 0.0;
  return left - step;
}

}  // namespace

AdsManager::AdsManager()
    : provider(HouseAdProvider::kName), analyticsInitDelay(0.5), interstitialSeconds(5.0), rewardedClipSeconds(5.0) {}

std::string AdsManager::AnalyticsLine(double unixSeconds, double runSeconds, std::string_view name) {
  std::string line;
  WriteAnalyticsLine(line, unixSeconds, runSeconds, name);
  return line;
}

void AdsManager::WriteAnalyticsLine(std::string& line, double unixSeconds, double runSeconds, std::string_view name) {
  line = "{\"time\":";
  AppendFixed(line, unixSeconds);
  line += ",\"runTime\":";
  AppendFixed(line, runSeconds);
  line += ",\"name\":";
  AppendJsonString(line, name);
  line += '}';
}

void AdsManager::Awake() {
  Handle<AdsManager>& instance = Instance.In(GetEngine());
  if (instance && instance != this) {
    // The service of an earlier scene is already running; this copy goes.
    Destroy(GetSceneObject());
    return;
  }
  instance = this;
  GetScene().DontDestroyOnLoad(GetSceneObject());
  // Room for an artwork name in every slot, so showing an advertisement does not allocate.
  for (SlotState& s : slots_) s.artwork.reserve(64);
  // The run's events and the line written for each, so logging one does not allocate.
  events_.reserve(256);
  line_.reserve(256);
}

void AdsManager::OnDestroy() {
  if (Handle<AdsManager>& instance = Instance.In(GetEngine()); instance == this) instance = nullptr;
  analyticsFile_.Close();
}

void AdsManager::Start() {
  if (Instance.In(GetEngine()) != this) return;
  Ads();
  StartAnalytics();
}

// Creates the provider on first use, so a Show call made before Start still works. Changing the
// provider setting after that has no effect.
AdProvider& AdsManager::Ads() {
  if (!provider_) {
    provider_ = MakeAdProvider(provider);
    if (!provider_) {
      Log::Error("AdsManager: unknown ad provider '" + provider + "', using '" + std::string(HouseAdProvider::kName) +
                 "'");
      provider_ = std::make_unique<HouseAdProvider>();
    }
  }
  return *provider_;
}

// Before the provider exists this returns the configured name, which can differ from the later
// answer when the name is unknown and the house provider steps in.
std::string_view AdsManager::ProviderName() const { return provider_ ? provider_->Name() : std::string_view(provider); }

void AdsManager::StartAnalytics() {
  if (serviceStarted_) return;
  serviceStarted_ = true;
  // A negative, zero or non-finite delay means ready at once. Started at 2.0 with a delay of 0.5,
  // events are taken from 2.5 on.
  readyAt_ = GetTime().UnscaledTime() +
             (std::isfinite(analyticsInitDelay) && analyticsInitDelay > 0.0 ? analyticsInitDelay : 0.0);
  namespace fs = std::filesystem;
  fs::path path = analyticsLogPath;
  if (path.empty()) {
    const StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
    if (settings && !settings->path().empty()) path = settings->path().parent_path() / kDefaultAnalyticsFile;
  }
  if (path.empty()) {
    analyticsOpen_ = true;  // memory only: nothing is left behind
    return;
  }
  // serviceStarted_ is already set, so a failed open is not tried again: analyticsOpen_ stays
  // false and each later event adds to dropped_.
  if (!analyticsFile_.Open(path)) {
    Log::Error("AdsManager: analytics log '" + path.string() + "' couldn't be opened; events are dropped");
    return;
  }
  analyticsPath_ = path;
  analyticsOpen_ = true;
}

bool AdsManager::AnalyticsReady() const {
  // The small slack keeps floating-point rounding from delaying readiness by a frame.
  return serviceStarted_ && analyticsOpen_ && GetTime().UnscaledTime() + 1e-9 >= readyAt_;
}

void AdsManager::LogEvent(std::string_view name) {
  if (!AnalyticsReady()) {
    ++dropped_;
    return;
  }
  events_.emplace_back(name);
  if (!analyticsFile_.IsOpen()) return;
  WriteAnalyticsLine(line_, UnixSeconds(), GetTime().UnscaledTime(), name);
  if (analyticsFile_.Append(line_)) {
    writeFailed_ = false;
  } else {
    // Reported once per run of failures; the log keeps whole lines only.
    if (!writeFailed_) Log::Error("AdsManager: writing the analytics log '" + analyticsPath_.string() + "' failed");
    writeFailed_ = true;
  }
}

void AdsManager::Update() {
  const double dt = GetTime().UnscaledDeltaTime();
  // Only the two timed slots are counted here; banners stay until they are hidden.
  if (SlotState& s = Slot(AdSlot::Interstitial); s.shown) {
    s.remaining = Remaining(s.remaining, dt);
    if (s.remaining <= 1e-9) HideSlot(AdSlot::Interstitial);
  }
  if (SlotState& s = Slot(AdSlot::Rewarded); s.shown) {
    s.remaining = Remaining(s.remaining, dt);
    if (s.remaining <= 1e-9) {
      // Hiding resets shown, so the next frame skips this block and one clip pays once.
      HideSlot(AdSlot::Rewarded);
      PayReward();
    }
  }
}

void AdsManager::ShowSlot(AdSlot slot, double seconds) {
  AdProvider& ads = Ads();
  SlotState& s = Slot(slot);
  if (s.shown || !ads.IsReady(slot)) return;
  s.artwork.assign(ads.Take(slot));  // into the room made at the start
  s.shown = true;
  s.remaining = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// Resets the whole slot, artwork and time included; on a hidden slot it changes nothing.
void AdsManager::HideSlot(AdSlot slot) { Slot(slot) = SlotState{}; }

void AdsManager::ShowBannerAd() { ShowSlot(AdSlot::Banner); }
void AdsManager::HideBannerAd() { HideSlot(AdSlot::Banner); }
void AdsManager::ShowRectBannerAd() { ShowSlot(AdSlot::RectBanner); }
void AdsManager::HideRectBannerAd() { HideSlot(AdSlot::RectBanner); }
void AdsManager::ShowNonVideoInterstitialAd() { ShowSlot(AdSlot::Interstitial, interstitialSeconds); }
void AdsManager::CloseInterstitialAd() { HideSlot(AdSlot::Interstitial); }
void AdsManager::ShowRewardedAd() { ShowSlot(AdSlot::Rewarded, rewardedClipSeconds); }
// Closed before the end: no reward.
void AdsManager::CloseRewardedAd() { HideSlot(AdSlot::Rewarded); }

void AdsManager::PayReward() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) {
    Log::Error("AdsManager: no stored settings; the reward couldn't be paid");
    return;
  }
  // Added in 64 bits and then capped, so a large balance can't wrap to a negative one: 2147483000
  // plus 1000 is stored as 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(settings->GetInt(kKeyPrice)) + kRewardCoins;
  const auto price = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
  settings->SetInt(kKeyPrice, price);
  ++rewardsPaid_;
  Log::Message("AdsManager: reward paid, " + std::to_string(price) + " coins");
  // The coins are stored and counted by now, so a missing menu only means there is no text to
  // refresh.
  if (VigilMenu* menu = VigilMenu::Instance.Get()) {
    if (Text* text = menu->Pricetxt.Get()) text->SetText(std::to_string(price));
    else Log::Error("NullReferenceException: VigilMenu.Pricetxt is not set");
  }
}

}  // namespace vigil
