#pragma once
// A sound emitter on a scene object. Plays its clip (once or looping) and any number of
// one-shots on top. Playback time follows the engine's unscaled frame time times the pitch:
// sound keeps playing at time scale 0, like a device would, and the listener volume is what
// silences a paused game.
#include <memory>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/core/component.h"

namespace vigil {

class AudioClip;
class AudioSystem;

class AudioSource : public Component {
 public:
  AudioSource() { oneShots_.reserve(kOneShotRoom); }
  explicit AudioSource(std::shared_ptr<const AudioClip> initial) : AudioSource() { clip = std::move(initial); }

  // Settings.
  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  bool playOnAwake = true;
  // Positional sound: 0 is heard flat (music, the interface), 1 from this object's place.
  // Gain falls as inverse distance from minDistance out to maxDistance, scaled by rolloff.
  float spatialBlend = 0.0f;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  float rolloff = 1.0f;
  SpatialSettings Spatial() const { return {spatialBlend, minDistance, maxDistance, rolloff}; }

  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);  // clamped to -3..3; negative plays backwards
  bool Mute() const { return mute_; }
  void SetMute(bool mute);

  // Plays the clip from the start (restarts it when already playing). No clip: nothing.
  void Play();
  // Plays a clip once on top of the main clip, scaled by volumeScale (0..1).
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1.0f);
  // Stops the main clip and every one-shot.
  void Stop();
  void Pause();
  void UnPause();

  bool IsPlaying() const { return playing_ && !paused_; }
  std::size_t OneShotsPlaying() const { return oneShots_.size(); }
  // Position in the main clip, seconds.
  float PlaybackTime() const { return time_; }
  void SetPlaybackTime(float seconds);
  // Gain the device is given for this source (0 when muted).
  float EffectiveGain() const { return mute_ ? 0.0f : volume_; }
  AudioBackend::VoiceId Voice() const { return voice_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  struct OneShot {
    std::shared_ptr<const AudioClip> clip;
    float time;
    float volumeScale;
    AudioBackend::VoiceId voice;
  };
  AudioBackend* Backend() const;
  void ReleaseVoice();
  void PushGain();
  void PushSpatial(AudioBackend& backend);

  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool mute_ = false;
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0.0f;
  AudioBackend::VoiceId voice_ = AudioBackend::kNoVoice;
  // Room for a few overlapping one-shots (blows landing in a row), so playing one does not allocate.
  static constexpr std::size_t kOneShotRoom = 4;
  std::vector<OneShot> oneShots_;
  bool spatialPushed_ = false;
};

}  // namespace vigil
