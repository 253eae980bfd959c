#include "game_flow/vigil_setting.h"

#include <string>

#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/log.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"

namespace vigil {

namespace {
constexpr int kEngineQualityLow = 0;
constexpr int kEngineQualityHigh = 2;

void NullReference(std::string_view what) { Log::Error("NullReferenceException: VigilSetting." + std::string(what)); }

// Shows `shown`, hides `hidden`; false (after reporting) when either is missing.
bool ShowOneOf(const Handle<SceneObject>& shown, std::string_view shownName, const Handle<SceneObject>& hidden,
               std::string_view hiddenName) {
  if (!shown) {
    NullReference(std::string(shownName) + " is not set");
    return false;
  }
  if (!hidden) {
    NullReference(std::string(hiddenName) + " is not set");
    return false;
  }
  shown->SetActive(true);
  hidden->SetActive(false);
  return true;
}
}  // namespace

void VigilSetting::Start() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Start: no StoredSettings");

  if (!BgMusic) return NullReference("BgMusic is not set");
  const bool musicOn = settings->GetInt(kKeyMusic) != kSwitchOffValue;
  BgMusic->SetActive(musicOn);
  if (musicOn ? !ShowOneOf(MusicOff_Btn, "MusicOff_Btn", MusicOn_Btn, "MusicOn_Btn")
              : !ShowOneOf(MusicOn_Btn, "MusicOn_Btn", MusicOff_Btn, "MusicOff_Btn"))
    return;

  if (!UIMusic) return NullReference("UIMusic is not set");
  AudioSource* source = UIMusic->GetComponent<AudioSource>();
  if (!source) return NullReference("UIMusic has no AudioSource");
  const bool soundOn = settings->GetInt(kKeySound) != kSwitchOffValue;
  source->SetMute(!soundOn);
  if (soundOn ? !ShowOneOf(Soundoff_Btn, "Soundoff_Btn", Soundon_Btn, "Soundon_Btn")
              : !ShowOneOf(Soundon_Btn, "Soundon_Btn", Soundoff_Btn, "Soundoff_Btn"))
    return;

  const int quality = settings->GetInt(kKeyQuality);
  if (quality != kQualityLowValue && quality != kQualityHighValue) return;  // no choice made
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("Start: no AppServices");
  if (quality == kQualityLowValue) {
    services->SetQualityLevel(kEngineQualityLow);
    ShowOneOf(Quality_Low, "Quality_Low", Quality_High, "Quality_High");
  } else {
    services->SetQualityLevel(kEngineQualityHigh);
    ShowOneOf(Quality_High, "Quality_High", Quality_Low, "Quality_Low");
  }
}

void VigilSetting::MusicOn_Btn_() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("MusicOn_Btn_: no StoredSettings");
  settings->SetInt(kKeyMusic, kSwitchOnValue);
  if (!BgMusic) return NullReference("BgMusic is not set");
  BgMusic->SetActive(true);
  ShowOneOf(MusicOff_Btn, "MusicOff_Btn", MusicOn_Btn, "MusicOn_Btn");
}

void VigilSetting::MusicOff_Btn_() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("MusicOff_Btn_: no StoredSettings");
  settings->SetInt(kKeyMusic, kSwitchOffValue);
  if (!BgMusic) return NullReference("BgMusic is not set");
  BgMusic->SetActive(false);
  ShowOneOf(MusicOn_Btn, "MusicOn_Btn", MusicOff_Btn, "MusicOff_Btn");
}

void VigilSetting::Soundon_Btn_() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Soundon_Btn_: no StoredSettings");
  settings->SetInt(kKeySound, kSwitchOnValue);
  if (!UIMusic) return NullReference("UIMusic is not set");
  AudioSource* source = UIMusic->GetComponent<AudioSource>();
  if (!source) return NullReference("UIMusic has no AudioSource");
  source->SetMute(false);
  ShowOneOf(Soundoff_Btn, "Soundoff_Btn", Soundon_Btn, "Soundon_Btn");
}

void VigilSetting::Soundoff_Btn_() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Soundoff_Btn_: no StoredSettings");
  settings->SetInt(kKeySound, kSwitchOffValue);
  if (!UIMusic) return NullReference("UIMusic is not set");
  AudioSource* source = UIMusic->GetComponent<AudioSource>();
  if (!source) return NullReference("UIMusic has no AudioSource");
  source->SetMute(true);
  ShowOneOf(Soundon_Btn, "Soundon_Btn", Soundoff_Btn, "Soundoff_Btn");
}

void VigilSetting::Quality_Highuality() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Quality_Highuality: no StoredSettings");
  settings->SetInt(kKeyQuality, kQualityHighValue);
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("Quality_Highuality: no AppServices");
  services->SetQualityLevel(kEngineQualityHigh);
  ShowOneOf(Quality_High, "Quality_High", Quality_Low, "Quality_Low");
}

void VigilSetting::Quality_Lowuality() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Quality_Lowuality: no StoredSettings");
  settings->SetInt(kKeyQuality, kQualityLowValue);
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("Quality_Lowuality: no AppServices");
  services->SetQualityLevel(kEngineQualityLow);
  ShowOneOf(Quality_Low, "Quality_Low", Quality_High, "Quality_High");
}

}  // namespace vigil
