#pragma once
// What the audio kind asks of a sound device. Each playing AudioSource owns one voice; a
// one-shot gets a voice of its own. Gains given here are final (source volume, mute); the
// listener gain is set separately. The null back end keeps the state so headless runs and
// tests can see what would be heard; an OpenAL back end implements the same calls.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

class AudioClip;

// How a voice fades with distance. blend 0 is heard flat (music, the interface), 1 fully from
// where it is; in between the voice is heard from a point that far along the way from the
// listener to the source. Gain falls as inverse distance, clamped to min..max distance.
struct SpatialSettings {
  float blend = 0.0f;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  float rolloff = 1.0f;
  bool operator==(const SpatialSettings&) const = default;
};

// Distance gain of the inverse-distance-clamped model (the one the device uses).
float DistanceGain(float distance, const SpatialSettings& spatial);
// Where a voice is heard from, for a listener at `listener` and a source at `source`.
Vec3 HeardPosition(const Vec3& listener, const Vec3& source, float blend);

class AudioBackend {
 public:
  using VoiceId = std::uint32_t;
  static constexpr VoiceId kNoVoice = 0;

  virtual ~AudioBackend() = default;
  virtual const char* Name() const = 0;

  // Starts a clip at `offset` seconds into it. Returns kNoVoice when the device cannot.
  virtual VoiceId Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop, float gain, float pitch) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void SetGain(VoiceId voice, float gain) = 0;
  virtual void SetPitch(VoiceId voice, float pitch) = 0;
  virtual void SetPaused(VoiceId voice, bool paused) = 0;
  virtual void SetListenerGain(float gain) = 0;
  // World position and fall-off of a voice; voices start flat at the origin.
  virtual void SetSpatial(VoiceId voice, const Vec3& position, const SpatialSettings& spatial) = 0;
  virtual void SetListenerPose(const Vec3& position, const Vec3& forward, const Vec3& up) = 0;
  // Voices the device holds now.
  virtual std::size_t VoiceCount() const = 0;
  // Once per frame, after the sources have moved on.
  virtual void Update() {}
};

class NullAudioBackend final : public AudioBackend {
 public:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    float offset = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool paused = false;
    Vec3 position{0.0f};
    SpatialSettings spatial;
  };

  NullAudioBackend();
  const char* Name() const override { return "null"; }
  VoiceId Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop, float gain, float pitch) override;
  void Stop(VoiceId voice) override;
  void SetGain(VoiceId voice, float gain) override;
  void SetPitch(VoiceId voice, float pitch) override;
  void SetPaused(VoiceId voice, bool paused) override;
  void SetListenerGain(float gain) override { listenerGain_ = gain; }
  void SetSpatial(VoiceId voice, const Vec3& position, const SpatialSettings& spatial) override;
  void SetListenerPose(const Vec3& position, const Vec3& forward, const Vec3& up) override;
  std::size_t VoiceCount() const override { return voices_.size(); }

  // What would be heard now.
  const std::map<VoiceId, Voice>& Voices() const { return voices_; }
  const Voice* Find(VoiceId voice) const;
  float ListenerGain() const { return listenerGain_; }
  const Vec3& ListenerPosition() const { return listenerPosition_; }
  const Vec3& ListenerForward() const { return listenerForward_; }
  // The gain a voice reaches the ear with: its own, the distance fall-off and the listener's.
  // 0 for a voice that is not playing.
  float HeardGain(VoiceId voice) const;

 private:
  std::map<VoiceId, Voice> voices_;
  // Nodes of stopped voices, kept for the next ones: a one-shot per hit or click then reuses
  // a node instead of allocating one. A few are made up front, so that the first sounds of a
  // fight (several at once, none stopped yet) do not allocate either.
  static constexpr std::size_t kSpareVoices = 32;
  static constexpr std::size_t kStartVoices = 16;
  std::vector<std::map<VoiceId, Voice>::node_type> spare_;
  VoiceId next_ = 1;
  float listenerGain_ = 1.0f;
  Vec3 listenerPosition_{0.0f};
  Vec3 listenerForward_ = kVec3Forward;
  Vec3 listenerUp_ = kVec3Up;
};

}  // namespace vigil
