#include "platform/audio/audio_listener.h"

#include <algorithm>
#include <cmath>

namespace vigil {

namespace {
float g_listenerVolume = 1.0f;
}

float AudioListener::Volume() { return g_listenerVolume; }

void AudioListener::SetVolume(float volume) {
  if (std::isnan(volume)) return;
  g_listenerVolume = std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace vigil
