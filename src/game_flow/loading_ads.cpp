/*
 * Requests a non-video interstitial on every enable, or logs an error when no ads manager exists.
 */
#include "game_flow/loading_ads.h"

#include "game_flow/ads_manager.h"
#include "platform/core/log.h"

namespace vigil {

void LoadingAds::OnEnable() {
  if (!AdsManager::Instance) return Log::Error("NullReferenceException: LoadingAds.OnEnable: no AdsManager");
  AdsManager::Instance->ShowNonVideoInterstitialAd();
}

}  // namespace vigil
