#include "platform/audio/audio_backend.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_clip.h"

namespace vigil {

// With the default settings a source 4 m away gets 1 / (1 + 3) = 0.25, and past 500 m the gain
// stays at 1/500. Flooring the minimum keeps a zero distance out of the division, and raising the
// maximum to it keeps the clamp's bounds in order.
float DistanceGain(float distance, const SpatialSettings& spatial) {
  const float minDistance = std::max(spatial.minDistance, 1e-3f);
  const float maxDistance = std::max(spatial.maxDistance, minDistance);
  const float d = std::clamp(distance, minDistance, maxDistance);
  return minDistance / (minDistance + spatial.rolloff * (d - minDistance));
}

Vec3 HeardPosition(const Vec3& listener, const Vec3& source, float blend) {
  return listener + (source - listener) * std::clamp(blend, 0.0f, 1.0f);
}

void NullAudioBackend::SetSpatial(VoiceId voice, const Vec3& position, const SpatialSettings& spatial) {
  if (auto it = voices_.find(voice); it != voices_.end()) {
    it->second.position = position;
    it->second.spatial = spatial;
  }
}

void NullAudioBackend::SetListenerPose(const Vec3& position, const Vec3& forward, const Vec3& up) {
  listenerPosition_ = position;
  listenerForward_ = forward;
  listenerUp_ = up;
}

float NullAudioBackend::HeardGain(VoiceId voice) const {
  const Voice* v = Find(voice);
  if (!v || v->paused) return 0.0f;
  const Vec3 heard = HeardPosition(listenerPosition_, v->position, v->spatial.blend);
  // Measured to the blended point: a source 10 m off at blend 0.5 counts as 5 m away.
  const float distance = glm::length(heard - listenerPosition_);
  const float fall = v->spatial.blend > 0.0f ? DistanceGain(distance, v->spatial) : 1.0f;
  return v->gain * fall * listenerGain_;
}

NullAudioBackend::NullAudioBackend() {
  spare_.reserve(kSpareVoices);
  std::map<VoiceId, Voice> made;
  for (std::size_t i = 0; i < kStartVoices; ++i) made.emplace(VoiceId(i + 1), Voice{});
  while (!made.empty()) spare_.push_back(made.extract(made.begin()));
}

AudioBackend::VoiceId NullAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop, float gain,
                                             float pitch) {
  if (!clip) return kNoVoice;
  const VoiceId id = next_++;
  if (spare_.empty()) {
    voices_[id] = Voice{std::move(clip), offset, loop, gain, pitch, false};
    return id;
  }
  auto node = std::move(spare_.back());
  spare_.pop_back();
  node.key() = id;
  node.mapped() = Voice{std::move(clip), offset, loop, gain, pitch, false};
  voices_.insert(std::move(node));
  return id;
}

void NullAudioBackend::Stop(VoiceId voice) {
  auto node = voices_.extract(voice);
  if (node.empty() || spare_.size() >= kSpareVoices) return;
  node.mapped() = Voice{};  // the clip is not held by a spare node
  spare_.push_back(std::move(node));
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
