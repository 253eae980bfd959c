#include "game_flow/player_preferences.h"

#include <algorithm>

#include "platform/audio/audio_listener.h"
#include "platform/core/engine.h"
#include "platform/input/input_system.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"

namespace vigil {

namespace {
// Pointer pixels to "Mouse X" / "Mouse Y" units at 100 %.
constexpr float kMouseAxisScale = 0.1f;
}  // namespace

PlayerPreferences PlayerPreferences::Read(const StoredSettings& s) {
  PlayerPreferences p;
  p.mouseSensitivity =
      std::clamp(s.GetInt(kKeyMouseSensitivity, kMouseSensitivityDefault), kMouseSensitivityMin, kMouseSensitivityMax);
  p.invertY = s.GetInt(kKeyInvertY) == 1;
  p.masterVolume = std::clamp(s.GetInt(kKeyMasterVolume, kMasterVolumeDefault), 0, 100);
  p.fullscreen = s.GetInt(kKeyFullscreen) == 1;
  return p;
}

void ApplyPlayerPreferences(Engine& engine, const PlayerPreferences& p) {
  if (InputSystem* input = engine.GetSystem<InputSystem>()) {
    const float scale = kMouseAxisScale * static_cast<float>(p.mouseSensitivity) / 100.0f;
    AxisSettings x = input->GetAxisSettings(AxisId::MouseX);
    x.scale = scale;
    input->SetAxisSettings(AxisId::MouseX, x);
    AxisSettings y = input->GetAxisSettings(AxisId::MouseY);
    y.scale = p.invertY ? -scale : scale;
    input->SetAxisSettings(AxisId::MouseY, y);
  }
  AudioListener::SetMasterVolume(static_cast<float>(p.masterVolume) / 100.0f);
  if (AppServices* services = engine.GetSystem<AppServices>()) services->SetFullscreen(p.fullscreen);
}

int EngineQualityFor(int storedQuality) {
  if (storedQuality == kQualityLowValue) return AppServices::kLowestQuality;
  if (storedQuality == kQualityHighValue) return AppServices::kHighestQuality;
  return -1;
}

void ApplyStoredChoices(Engine& engine) {
  StoredSettings* settings = engine.GetSystem<StoredSettings>();
  if (!settings) return;
  const int level = EngineQualityFor(settings->GetInt(kKeyQuality));
  if (AppServices* services = engine.GetSystem<AppServices>(); services && level >= 0) services->SetQualityLevel(level);
  ApplyPlayerPreferences(engine, PlayerPreferences::Read(*settings));
}

}  // namespace vigil
