#pragma once
// The desktop player's settings (mouse sensitivity, invert Y, master volume, full screen) as
// stored, and how they reach the devices. They are kept apart from the settings screen's three
// switches and applied at once when changed and when a run starts, together with the stored
// graphics quality, so a choice holds after a restart without opening the settings screen.
#include "game_flow/stored_settings_keys.h"

namespace vigil {

class Engine;
class StoredSettings;

struct PlayerPreferences {
  int mouseSensitivity = kMouseSensitivityDefault;  // percent of the normal look speed
  bool invertY = false;
  int masterVolume = kMasterVolumeDefault;  // percent
  bool fullscreen = false;

  // Absent keys give the defaults; stored numbers outside their range are clamped.
  static PlayerPreferences Read(const StoredSettings& settings);
};

// Mouse look scale and Y sign on the input system, master gain on the listener, window mode
// on the app services. Parts the engine lacks (a test without input) are skipped.
void ApplyPlayerPreferences(Engine& engine, const PlayerPreferences& preferences);

// What a run does first: the stored quality (1 low, 3 high; anything else leaves the engine's
// level) and the stored preferences.
void ApplyStoredChoices(Engine& engine);

// The engine quality level for a stored "Quality", or -1 for no choice.
int EngineQualityFor(int storedQuality);

}  // namespace vigil
