#include "game_flow/vigil_setting.h"

#include <string>

#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"

namespace vigil {

namespace {
constexpr int kEngineQualityLow = AppServices::kLowestQuality;
constexpr int kEngineQualityHigh = AppServices::kHighestQuality;

void NullReference(std::string_view what) { Log::Error("NullReferenceException: VigilSetting." + std::string(what)); }

// Shows `shown`, hides `hidden`; false (after reporting) when either is missing.
bool ShowOneOf(const Handle<SceneObject>& shown, std::string_view shownName, const Handle<SceneObject>& hidden,
               std::string_view hiddenName) {
  // Both handles are checked before either object is touched, so a missing one leaves the pair as
  // it was.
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

// The three switches, each applied to the scene and then shown by its button pair: false
// (after reporting) when something they need is missing.
bool ApplyMusic(VigilSetting& s, bool on) {
  if (!s.BgMusic) {
    NullReference("BgMusic is not set");
    return false;
  }
  // The music changes before the buttons, so a missing button does not keep the choice from taking
  // effect.
  s.BgMusic->SetActive(on);
  return on ? ShowOneOf(s.MusicOff_Btn, "MusicOff_Btn", s.MusicOn_Btn, "MusicOn_Btn")
            : ShowOneOf(s.MusicOn_Btn, "MusicOn_Btn", s.MusicOff_Btn, "MusicOff_Btn");
}

bool ApplySound(VigilSetting& s, bool on) {
  if (!s.UIMusic) {
    NullReference("UIMusic is not set");
    return false;
  }
  AudioSource* source = s.UIMusic->GetComponent<AudioSource>();
  if (!source) {
    NullReference("UIMusic has no AudioSource");
    return false;
  }
  source->SetMute(!on);
  return on ? ShowOneOf(s.Soundoff_Btn, "Soundoff_Btn", s.Soundon_Btn, "Soundon_Btn")
            : ShowOneOf(s.Soundon_Btn, "Soundon_Btn", s.Soundoff_Btn, "Soundoff_Btn");
}

bool ApplyQuality(VigilSetting& s, std::string_view op, bool high) {
  AppServices* services = s.GetEngine().GetSystem<AppServices>();
  if (!services) {
    NullReference(std::string(op) + ": no AppServices");
    return false;
  }
  services->SetQualityLevel(high ? kEngineQualityHigh : kEngineQualityLow);
  // High shows Quality_High, whereas music on shows MusicOff_Btn: this pair is chosen the other
  // way round.
  return high ? ShowOneOf(s.Quality_High, "Quality_High", s.Quality_Low, "Quality_Low")
              : ShowOneOf(s.Quality_Low, "Quality_Low", s.Quality_High, "Quality_High");
}

// A button press: the choice is stored first, so it holds even when applying it stops on a
// missing reference.
template <class Apply>
void Press(VigilSetting& s, std::string_view op, std::string_view key, int value, Apply&& apply) {
  StoredSettings* settings = s.GetEngine().GetSystem<StoredSettings>();
  // Without a store the press ends here and nothing is applied, so the scene never shows a choice
  // that was not written.
  if (!settings) return NullReference(std::string(op).append(": no StoredSettings"));
  settings->SetInt(key, value);
  apply();
}

}  // namespace

void VigilSetting::Start() { ApplyStoredChoices(); }

void VigilSetting::ApplyStoredChoices() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Start: no StoredSettings");
  if (!ApplyMusic(*this, settings->GetInt(kKeyMusic) != kSwitchOffValue)) return;
  if (!ApplySound(*this, settings->GetInt(kKeySound) != kSwitchOffValue)) return;
  const int quality = settings->GetInt(kKeyQuality);
  if (quality == kQualityLowValue || quality == kQualityHighValue) {
    ApplyQuality(*this, "Start", quality == kQualityHighValue);
    return;
  }
  // No choice made: the engine keeps its level, and the markers say which one that is (a
  // level between low and high marks neither).
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("Start: no AppServices");
  if (!Quality_Low) return NullReference("Quality_Low is not set");
  if (!Quality_High) return NullReference("Quality_High is not set");
  Quality_Low->SetActive(services->QualityLevel() == kEngineQualityLow);
  Quality_High->SetActive(services->QualityLevel() == kEngineQualityHigh);
}

void VigilSetting::MusicOn_Btn_() {
  // The lambda runs before Press returns, so the captured pointer cannot outlive the call.
  Press(*this, "MusicOn_Btn_", kKeyMusic, kSwitchOnValue, [this] { ApplyMusic(*this, true); });
}

void VigilSetting::MusicOff_Btn_() {
  Press(*this, "MusicOff_Btn_", kKeyMusic, kSwitchOffValue, [this] { ApplyMusic(*this, false); });
}

void VigilSetting::Soundon_Btn_() {
  Press(*this, "Soundon_Btn_", kKeySound, kSwitchOnValue, [this] { ApplySound(*this, true); });
}

void VigilSetting::Soundoff_Btn_() {
  Press(*this, "Soundoff_Btn_", kKeySound, kSwitchOffValue, [this] { ApplySound(*this, false); });
}

void VigilSetting::Quality_Highuality() {
  // The name is given twice because Press logs it when the store is missing and ApplyQuality when
  // AppServices is.
  Press(*this, "Quality_Highuality", kKeyQuality, kQualityHighValue,
        [this] { ApplyQuality(*this, "Quality_Highuality", true); });
}

void VigilSetting::Quality_Lowuality() {
  Press(*this, "Quality_Lowuality", kKeyQuality, kQualityLowValue,
        [this] { ApplyQuality(*this, "Quality_Lowuality", false); });
}

}  // namespace vigil
