/*
 * Plays one main clip plus overlapping one-shots, timing both with its own clock instead of asking
 * the device when they end. Play and PlayOneShot start voices, the setters push changes to voices
 * already running, and Update sends the position, advances the times and stops what has run out.
 * Without a backend the times still advance, so playback ends as usual.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

AudioBackend* AudioSource::Backend() const {
  AudioSystem* system = GetEngine().GetSystem<AudioSystem>();
  return system ? &system->Backend() : nullptr;
}

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) return;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  PushGain();
}

void AudioSource::SetPitch(float pitch) {
  if (std::isnan(pitch)) return;
  pitch_ = std::clamp(pitch, -3.0f, 3.0f);
  if (AudioBackend* b = Backend()) {
    if (voice_ != AudioBackend::kNoVoice) b->SetPitch(voice_, pitch_);
    for (const OneShot& s : oneShots_) b->SetPitch(s.voice, pitch_);
  }
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  PushGain();
}

void AudioSource::PushGain() {
  AudioBackend* b = Backend();
  if (!b) return;
  if (voice_ != AudioBackend::kNoVoice) b->SetGain(voice_, EffectiveGain());
  // The one-shot's own scale is applied again, since SetGain takes a final value: an effective
  // gain of 0.5 at scale 0.5 gives 0.25.
  for (const OneShot& s : oneShots_) b->SetGain(s.voice, EffectiveGain() * s.volumeScale);
}

void AudioSource::PushSpatial(AudioBackend& b) {
  // Voices start flat; a flat source that never was positional costs nothing per frame.
  if (spatialBlend <= 0.0f && !spatialPushed_) return;
  // Remembers whether the voices were last sent a positional setting. When the blend drops to 0,
  // one more push makes them flat, and later frames return early.
  spatialPushed_ = spatialBlend > 0.0f;
  const Vec3 at = GetTransform().Position();
  const SpatialSettings spatial = Spatial();
  if (voice_ != AudioBackend::kNoVoice) b.SetSpatial(voice_, at, spatial);
  for (const OneShot& s : oneShots_)
    if (s.voice != AudioBackend::kNoVoice) b.SetSpatial(s.voice, at, spatial);
}

void AudioSource::SetPlaybackTime(float seconds) {
  if (!clip || std::isnan(seconds)) return;
  time_ = std::clamp(seconds, 0.0f, clip->Length());
  if (playing_) {
    // The device cannot seek a voice in place; restart it at the new offset.
    if (AudioBackend* b = Backend()) {
      if (voice_ != AudioBackend::kNoVoice) b->Stop(voice_);
      voice_ = b->Play(clip, time_, loop, EffectiveGain(), pitch_);
      // The replacement voice starts out running, so the pause has to be applied again.
      if (paused_) b->SetPaused(voice_, true);
      // Forces the push below past its early return; PushSpatial then sets the flag from the
      // blend.
      spatialPushed_ = true;
      PushSpatial(*b);
    }
  }
}

// Clearing the id makes a second call harmless and keeps later setters off a stopped voice.
void AudioSource::ReleaseVoice() {
  if (voice_ == AudioBackend::kNoVoice) return;
  if (AudioBackend* b = Backend()) b->Stop(voice_);
  voice_ = AudioBackend::kNoVoice;
}

void AudioSource::Play() {
  if (!clip || !IsActiveAndEnabled()) return;
  // Must come before the new voice overwrites the id, or the old one could no longer be stopped.
  // One-shots play on.
  ReleaseVoice();
  // Negative pitch counts time down, so playback begins at the clip's end.
  time_ = pitch_ < 0.0f ? clip->Length() : 0.0f;
  playing_ = true;
  paused_ = false;
  if (AudioBackend* b = Backend()) {
    voice_ = b->Play(clip, time_, loop, EffectiveGain(), pitch_);
    PushSpatial(*b);
  }
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (!oneShot || !IsActiveAndEnabled() || std::isnan(volumeScale)) return;
  const float scale = std::clamp(volumeScale, 0.0f, 1.0f);
  AudioBackend::VoiceId voice = AudioBackend::kNoVoice;
  if (AudioBackend* b = Backend()) voice = b->Play(oneShot, 0.0f, false, EffectiveGain() * scale, pitch_);
  // The length is read before the next line moves the pointer away.
  const float start = pitch_ < 0.0f ? oneShot->Length() : 0.0f;
  oneShots_.push_back(OneShot{std::move(oneShot), start, scale, voice});
  if (AudioBackend* b = Backend(); b && spatialBlend > 0.0f) {
    b->SetSpatial(voice, GetTransform().Position(), Spatial());
    spatialPushed_ = true;
  }
}

void AudioSource::Stop() {
  ReleaseVoice();
  playing_ = false;
  paused_ = false;
  time_ = 0.0f;
  if (AudioBackend* b = Backend())
    for (const OneShot& s : oneShots_) b->Stop(s.voice);
  oneShots_.clear();
}

// Holds only the main clip; one-shots keep sounding, and Update advances them before it checks for
// a pause.
void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (AudioBackend* b = Backend(); b && voice_ != AudioBackend::kNoVoice) b->SetPaused(voice_, true);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  if (AudioBackend* b = Backend(); b && voice_ != AudioBackend::kNoVoice) b->SetPaused(voice_, false);
}

void AudioSource::OnEnable() {
  // Like a device-backed source: enabling (or showing the object) starts the clip again.
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Update() {
  AudioBackend* b = Backend();
  if (b) PushSpatial(*b);
  // Clip seconds, not frame seconds: a 0.02 s frame at pitch 2 advances 0.04 s, and a negative
  // pitch runs backwards. Unscaled time keeps sounds independent of the game's time scale.
  const float dt = Component::GetTime().UnscaledDeltaTime() * pitch_;
  if (dt == 0.0f) return;
  for (auto it = oneShots_.begin(); it != oneShots_.end();) {
    it->time += dt;
    // Tested after the step, so a new one-shot is not taken as finished while it sits at its
    // starting end.
    if (it->time >= it->clip->Length() || it->time <= 0.0f) {
      if (b) b->Stop(it->voice);
      it = oneShots_.erase(it);
    } else {
      ++it;
    }
  }
  if (!playing_ || paused_) return;
  if (!clip) {
    // The clip was taken away while it played: nothing is left to hear or to end it later.
    ReleaseVoice();
    playing_ = false;
    time_ = 0.0f;
    return;
  }
  const float length = clip->Length();
  time_ += dt;
  // Only the end in the direction of travel counts; a forward clip at 0 has just begun, a backward
  // one is done.
  const bool pastEnd = dt > 0.0f ? time_ >= length : time_ <= 0.0f;
  if (!pastEnd) return;
  // The length test keeps fmod from dividing by zero; an empty looping clip simply ends.
  if (loop && length > 0.0f) {
    time_ = std::fmod(time_, length);
    // Fmod keeps the sign, so running backwards in a 2 s clip, -0.3 stays -0.3 and becomes 1.7.
    // Forwards, 2.3 is already 0.3.
    if (time_ < 0.0f) time_ += length;
    return;
  }
  ReleaseVoice();
  playing_ = false;
  time_ = 0.0f;
}

}  // namespace vigil
