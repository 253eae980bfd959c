#pragma once
// The ear of the scene. Its volume is engine-wide, like the device's master gain: pausing a
// level sets it to 0 and leaving the pause sets it back, from any scene. It is kept as one
// value for the whole run (static) and pushed to the back end by the AudioSystem each frame.
// Put the component on the active camera's object: the ear is where it is, facing its forward.
// The listener enabled last is the one heard.
#include "platform/core/component.h"

namespace vigil {

class AudioListener : public Component {
 public:
  AudioListener() = default;

  // Listener gain 0..1; values outside are clamped, NaN is refused.
  static float Volume();
  static void SetVolume(float volume);
  // The player's master volume 0..1, apart from the pause's Volume: the device hears their
  // product, so leaving a pause does not undo the player's choice. Clamped; NaN is refused.
  static float MasterVolume();
  static void SetMasterVolume(float volume);

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace vigil
