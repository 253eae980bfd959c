#include "game_flow/vigil_menu.h"

#include <string>

#include "game_flow/ads_manager.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
// A missing scene reference or service ends the call, like a null reference would.
void NullReference(std::string_view what) { Log::Error("NullReferenceException: VigilMenu." + std::string(what)); }
}  // namespace

void VigilMenu::Start() {
  Instance.In(GetEngine()) = this;
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Start: no StoredSettings");
  if (!Pricetxt) return NullReference("Pricetxt is not set");
  Pricetxt->SetText(std::to_string(settings->GetInt(kKeyPrice)));
  if (!AdsManager::Instance) return NullReference("Start: no AdsManager");
  AdsManager::Instance->LogEvent(kEventMenu);
}

void VigilMenu::OnDestroy() {
  if (Handle<VigilMenu>& instance = Instance.In(GetEngine()); instance == this) instance = nullptr;
}

void VigilMenu::Exit() {
  if (AppServices* services = GetEngine().GetSystem<AppServices>()) services->Quit();
  else GetEngine().RequestQuit();
}

void VigilMenu::LinkButton(const std::string& MyLink) {
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("LinkButton: no AppServices");
  // The opener refuses anything but http(s) and logs it; the menu carries on either way.
  services->OpenUrl(MyLink);
}

void VigilMenu::WatchVideo() {
  if (!AdsManager::Instance) return NullReference("WatchVideo: no AdsManager");
  AdsManager::Instance->ShowRewardedAd();
}

}  // namespace vigil
