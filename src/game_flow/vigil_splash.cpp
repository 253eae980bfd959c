#include "game_flow/vigil_splash.h"

#include <string>

#include "game_flow/stored_settings_keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/services/app_services.h"

namespace vigil {

namespace {
constexpr double kLoadingSeconds = 3.0;
void NullReference(std::string_view what) { Log::Error("NullReferenceException: VigilSplash." + std::string(what)); }
}  // namespace

void VigilSplash::Start() {
  if (!MyLoading) return NullReference("MyLoading is not set");
  MyLoading->SetActive(true);
  Invoke("delay", kLoadingSeconds, [this] { delay(); });
  if (AppServices* services = GetEngine().GetSystem<AppServices>())
    services->SetScreenSleepTimeout(AppServices::kNeverSleep);
  else NullReference("Start: no AppServices");
}

void VigilSplash::delay() {
  if (!MyLoading) return NullReference("MyLoading is not set");
  MyLoading->SetActive(false);
  if (!PolicyPanel) return NullReference("PolicyPanel is not set");
  PolicyPanel->SetActive(true);
}

void VigilSplash::Acceptbtn() {
  if (!MyLoading) return NullReference("MyLoading is not set");
  MyLoading->SetActive(true);
  if (!PolicyPanel) return NullReference("PolicyPanel is not set");
  PolicyPanel->SetActive(false);
  // Each press schedules its own load; the first one replaces the scene and the rest go with it.
  Invoke("delayscene", kLoadingSeconds, [this] { delayscene(); });
}

void VigilSplash::Refrence(const std::string& link) {
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("Refrence: no AppServices");
  services->OpenUrl(link);  // a refused address is logged by the opener; the splash goes on
}

void VigilSplash::delayscene() { GetEngine().LoadScene(kSceneMainMenu); }

}  // namespace vigil
