#include "platform/audio/audio_listener.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"

namespace vigil {

namespace {
float g_listenerVolume = 1.0f;
float g_masterVolume = 1.0f;
}  // namespace

float AudioListener::Volume() { return g_listenerVolume; }

void AudioListener::SetVolume(float volume) {
  // Clamp would let NaN through, so the old volume is kept.
  if (std::isnan(volume)) return;
  g_listenerVolume = std::clamp(volume, 0.0f, 1.0f);
}

float AudioListener::MasterVolume() { return g_masterVolume; }

void AudioListener::SetMasterVolume(float volume) {
  if (std::isnan(volume)) return;
  g_masterVolume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioListener::OnEnable() {
  if (AudioSystem* system = GetEngine().GetSystem<AudioSystem>()) system->SetActiveListener(this);
}

void AudioListener::OnDisable() {
  if (AudioSystem* system = GetEngine().GetSystem<AudioSystem>()) system->ClearActiveListener(this);
}

}  // namespace vigil
