#include "game_flow/desktop_settings.h"

#include <algorithm>
#include <string>

#include "game_flow/player_preferences.h"
#include "game_flow/stored_settings_keys.h"
#include "game_flow/vigil_setting.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
void NullReference(std::string_view what) {
  Log::Error("NullReferenceException: DesktopSettings." + std::string(what));
}

void SetText(const Handle<Text>& text, std::string_view name, const std::string& value) {
  if (Text* t = text.Get()) t->SetText(value);
  else NullReference(std::string(name) + " is not set");
}
}  // namespace

void DesktopSettings::Start() { Refresh(); }

void DesktopSettings::Refresh() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Refresh: no StoredSettings");
  const PlayerPreferences p = PlayerPreferences::Read(*settings);
  SetText(sensitivityText, "sensitivityText", std::to_string(p.mouseSensitivity) + " %");
  SetText(volumeText, "volumeText", std::to_string(p.masterVolume) + " %");
  SetText(invertYText, "invertYText", p.invertY ? "On" : "Off");
  SetText(fullscreenText, "fullscreenText", p.fullscreen ? "Full screen" : "Window");
}

void DesktopSettings::Store(std::string_view key, int value) {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("no StoredSettings");
  settings->SetInt(key, value);
  ApplyPlayerPreferences(GetEngine(), PlayerPreferences::Read(*settings));
  Refresh();
}

namespace {
PlayerPreferences Current(Engine& engine) {
  const StoredSettings* settings = engine.GetSystem<StoredSettings>();
  return settings ? PlayerPreferences::Read(*settings) : PlayerPreferences{};
}
}  // namespace

void DesktopSettings::SensitivityDown() {
  const int v = Current(GetEngine()).mouseSensitivity - kMouseSensitivityStep;
  Store(kKeyMouseSensitivity, std::max(v, kMouseSensitivityMin));
}

void DesktopSettings::SensitivityUp() {
  const int v = Current(GetEngine()).mouseSensitivity + kMouseSensitivityStep;
  Store(kKeyMouseSensitivity, std::min(v, kMouseSensitivityMax));
}

void DesktopSettings::VolumeDown() {
  Store(kKeyMasterVolume, std::max(Current(GetEngine()).masterVolume - kMasterVolumeStep, 0));
}

void DesktopSettings::VolumeUp() {
  Store(kKeyMasterVolume, std::min(Current(GetEngine()).masterVolume + kMasterVolumeStep, 100));
}

void DesktopSettings::InvertY_Btn() { Store(kKeyInvertY, Current(GetEngine()).invertY ? 0 : 1); }

void DesktopSettings::Fullscreen_Btn() { Store(kKeyFullscreen, Current(GetEngine()).fullscreen ? 0 : 1); }

void StoredChoices::Start() {
  if (VigilSetting* s = screen.Get()) s->ApplyStoredChoices();
  if (DesktopSettings* d = desktop.Get()) d->Refresh();
}

}  // namespace vigil
