#include "platform/audio/audio_backend.h"

#include "platform/audio/audio_clip.h"

namespace vigil {

AudioBackend::VoiceId NullAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop,
                                             float gain, float pitch) {
  if (!clip) return kNoVoice;
  const VoiceId id = next_++;
  voices_[id] = Voice{std::move(clip), offset, loop, gain, pitch, false};
  return id;
}

void NullAudioBackend::SetGain(VoiceId voice, float gain) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.gain = gain;
}

void NullAudioBackend::SetPitch(VoiceId voice, float pitch) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.pitch = pitch;
}

void NullAudioBackend::SetPaused(VoiceId voice, bool paused) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = paused;
}

const NullAudioBackend::Voice* NullAudioBackend::Find(VoiceId voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

}  // namespace vigil
