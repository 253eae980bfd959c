#include "game_flow/rewarded_ad_panel.h"

#include <cmath>

#include "game_flow/ads_manager.h"
#include "game_flow/screen_message.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
// "house_rewarded_vigil_trailer" -> "Vigil trailer": the artwork's name as a title.
std::string Title(const std::string& artwork) {
  std::string name = artwork;
  for (std::string_view prefix : {"house_rewarded_", "house_"})
    if (name.rfind(prefix, 0) == 0) {
      name.erase(0, prefix.size());
      break;
    }
  for (char& c : name)
    if (c == '_') c = ' ';
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}
}  // namespace

std::string RewardedAdPanel::CountdownText(double remainingSeconds) {
  const int s = std::isfinite(remainingSeconds) && remainingSeconds > 0.0
                    ? static_cast<int>(std::ceil(remainingSeconds - 1e-6))
                    : 0;
  return "Your reward in " + std::to_string(s) + " s";
}

void RewardedAdPanel::Update() {
  AdsManager* ads = AdsManager::Instance.Get();
  const bool playing = ads && ads->RewardedPlaying();
  if (ads && paidSeen_ < 0) paidSeen_ = ads->RewardsPaid();
  if (playing != shown_) {
    shown_ = playing;
    if (SceneObject* p = panel.Get()) p->SetActive(playing);
    else Log::Error("NullReferenceException: RewardedAdPanel.panel is not set");
    if (playing)
      if (Text* t = artworkText.Get()) t->SetText(Title(ads->RewardedArtwork()));
  }
  if (playing)
    if (Text* t = countdownText.Get()) t->SetText(CountdownText(ads->RewardedRemaining()));
  if (ads && ads->RewardsPaid() > paidSeen_) {
    paidSeen_ = ads->RewardsPaid();
    if (ScreenMessage* m = ScreenMessage::Find(GetScene()))
      m->Show("Thanks for watching: +" + std::to_string(AdsManager::kRewardCoins) + " coins");
  }
}

void RewardedAdPanel::CloseRewarded() {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->CloseRewardedAd();
}

}  // namespace vigil
