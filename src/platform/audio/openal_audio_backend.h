#pragma once
// The sound device through OpenAL Soft. One AL source per voice, one AL buffer per clip (made
// on first play, dropped when the clip is gone). OpenAL's headers stay in the .cpp.
#include <memory>
#include <string>

#include "platform/audio/audio_backend.h"

namespace vigil {

class OpenAlAudioBackend final : public AudioBackend {
 public:
  // The default device, or null with the reason when there is none.
  static std::unique_ptr<OpenAlAudioBackend> Open(std::string* reason = nullptr);
  ~OpenAlAudioBackend() override;
  OpenAlAudioBackend(const OpenAlAudioBackend&) = delete;
  OpenAlAudioBackend& operator=(const OpenAlAudioBackend&) = delete;

  const char* Name() const override { return "openal"; }
  const std::string& DeviceName() const;

  VoiceId Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop, float gain, float pitch) override;
  void Stop(VoiceId voice) override;
  void SetGain(VoiceId voice, float gain) override;
  void SetPitch(VoiceId voice, float pitch) override;
  void SetPaused(VoiceId voice, bool paused) override;
  void SetListenerGain(float gain) override;
  void SetSpatial(VoiceId voice, const Vec3& position, const SpatialSettings& spatial) override;
  void SetListenerPose(const Vec3& position, const Vec3& forward, const Vec3& up) override;
  std::size_t VoiceCount() const override;
  // Frees the voices of one-shots the device has finished and buffers of clips now gone.
  void Update() override;

  // What the device says about a voice (for tests): playing, paused or stopped; false for an
  // unknown voice.
  bool IsVoicePlaying(VoiceId voice) const;
  bool IsVoiceLooping(VoiceId voice) const;
  float VoiceGain(VoiceId voice) const;
  float VoicePitch(VoiceId voice) const;
  float ListenerGain() const;
  std::size_t BufferCount() const;

  // Voices beyond this are dropped (said once in the log): OpenAL Soft mixes 256 at most and
  // a flood of one-shots should not starve the music.
  static constexpr std::size_t kMaxVoices = 128;

 private:
  struct Impl;
  explicit OpenAlAudioBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vigil
