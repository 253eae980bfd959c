#include "platform/audio/audio_system.h"

#include "platform/audio/audio_listener.h"

namespace vigil {

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) backend_ = std::make_unique<NullAudioBackend>();
  SyncListener();
}

void AudioSystem::SyncListener() {
  const float gain = AudioListener::Volume();
  if (gain == pushedGain_) return;
  backend_->SetListenerGain(gain);
  pushedGain_ = gain;
}

void AudioSystem::OnFrameBegin() { SyncListener(); }

void AudioSystem::OnRender() {
  // Changes made during this frame's updates are heard from this frame on.
  SyncListener();
  backend_->Update();
}

}  // namespace vigil
