/*
 * Waits a fixed delay after start, then asks the ad service, looked up at that moment, to show its
 * banner.
 */
#include "game_flow/banner_ad.h"

#include "game_flow/ads_manager.h"
#include "platform/core/log.h"

namespace vigil {

namespace {
constexpr double kBannerDelaySeconds = 2.0;
}

void bannerAd::Start() {
  Invoke("Delay", kBannerDelaySeconds, [this] { Delay(); });
}

void bannerAd::Delay() {
  if (!AdsManager::Instance) return Log::Error("NullReferenceException: bannerAd.Delay: no AdsManager");
  AdsManager::Instance->ShowBannerAd();
}

}  // namespace vigil
