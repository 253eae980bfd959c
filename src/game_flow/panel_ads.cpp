#include "game_flow/panel_ads.h"

#include "game_flow/ads_manager.h"
#include "platform/core/log.h"

namespace vigil {

void panelAds::OnEnable() {
  if (!AdsManager::Instance) return Log::Error("NullReferenceException: panelAds.OnEnable: no AdsManager");
  AdsManager::Instance->ShowRectBannerAd();
}

void panelAds::OnDisable() {
  // Without the service nothing can be on show (this also happens at shutdown, when the
  // service may already be gone).
  if (AdsManager::Instance) AdsManager::Instance->HideRectBannerAd();
}

}  // namespace vigil
