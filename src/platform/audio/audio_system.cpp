#include "platform/audio/audio_system.h"

#include <cstdlib>
#include <string_view>

#include "platform/audio/audio_listener.h"
#include "platform/audio/openal_audio_backend.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

std::unique_ptr<AudioBackend> OpenAudioBackend(bool headless) {
  if (headless) {
    Log::Message("Audio: headless run, sound is off");
    return std::make_unique<NullAudioBackend>();
  }
  const char* drivers = std::getenv("ALSOFT_DRIVERS");
  // The real device is tried only after this, so the exact value "null" keeps OpenAL from being
  // opened at all.
  if (drivers && std::string_view(drivers) == "null") {
    Log::Message("Audio: ALSOFT_DRIVERS=null, sound is off");
    return std::make_unique<NullAudioBackend>();
  }
  std::string reason;
  if (auto device = OpenAlAudioBackend::Open(&reason)) {
    Log::Message("Audio: OpenAL on " + device->DeviceName());
    return device;
  }
  Log::Message("Audio: " + reason + ", sound is off");
  return std::make_unique<NullAudioBackend>();
}

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) backend_ = std::make_unique<NullAudioBackend>();
  SyncListener();
}

void AudioSystem::SyncListener() {
  const float gain = AudioListener::Volume() * AudioListener::MasterVolume();
  if (gain == pushedGain_) return;
  backend_->SetListenerGain(gain);
  pushedGain_ = gain;
}

void AudioSystem::SetActiveListener(AudioListener* listener) { listener_ = listener; }
void AudioSystem::FollowObject(SceneObject* object) { followed_ = object; }

void AudioSystem::ClearActiveListener(const AudioListener* listener) {
  // A listener that is no longer the active one must not clear its successor: with B active,
  // clearing A does nothing.
  if (listener_.Get() == listener) listener_.Reset();
}

namespace {
const Transform* EarOf(const Handle<AudioListener>& listener, const Handle<SceneObject>& followed) {
  if (AudioListener* l = listener.Get()) return &l->GetTransform();
  if (SceneObject* o = followed.Get()) return &o->GetTransform();
  return nullptr;
}
}  // namespace

Vec3 AudioSystem::ListenerPosition() const {
  const Transform* ear = EarOf(listener_, followed_);
  return ear ? ear->Position() : Vec3(0.0f);
}

void AudioSystem::SyncPose() {
  if (const Transform* ear = EarOf(listener_, followed_))
    backend_->SetListenerPose(ear->Position(), ear->Forward(), ear->Up());
  else backend_->SetListenerPose(Vec3(0.0f), kVec3Forward, kVec3Up);
}

void AudioSystem::OnFrameBegin() { SyncListener(); }

void AudioSystem::OnRender() {
  // Changes made during this frame's updates are heard from this frame on; the ear follows
  // the camera after its late update.
  SyncListener();
  SyncPose();
  backend_->Update();
}

}  // namespace vigil
