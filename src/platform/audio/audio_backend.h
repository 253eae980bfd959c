#pragma once
// What the audio kind asks of a sound device. Each playing AudioSource owns one voice; a
// one-shot gets a voice of its own. Gains given here are final (source volume, mute); the
// listener gain is set separately. The null back end keeps the state so headless runs and
// tests can see what would be heard; an OpenAL back end implements the same calls.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vigil {

class AudioClip;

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
  };

  const char* Name() const override { return "null"; }
  VoiceId Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop, float gain, float pitch) override;
  void Stop(VoiceId voice) override { voices_.erase(voice); }
  void SetGain(VoiceId voice, float gain) override;
  void SetPitch(VoiceId voice, float pitch) override;
  void SetPaused(VoiceId voice, bool paused) override;
  void SetListenerGain(float gain) override { listenerGain_ = gain; }

  // What would be heard now.
  const std::map<VoiceId, Voice>& Voices() const { return voices_; }
  const Voice* Find(VoiceId voice) const;
  float ListenerGain() const { return listenerGain_; }

 private:
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
  float listenerGain_ = 1.0f;
};

}  // namespace vigil
