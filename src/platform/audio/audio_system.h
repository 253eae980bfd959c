#pragma once
// The audio kind's engine system: owns the back end (the null one unless another is given)
// and keeps the device's listener gain equal to AudioListener::Volume() and its pose on the
// active listener. Sources find it through the engine; without it they keep their state all
// the same.
#include <memory>
#include <string>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip_library.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace vigil {

class AudioListener;
class SceneObject;

// Which device a run gets. Headless runs, ALSOFT_DRIVERS=null and a machine without a sound
// device get the null back end, with one message line saying why; nothing else changes.
std::unique_ptr<AudioBackend> OpenAudioBackend(bool headless);

class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(std::unique_ptr<AudioBackend> backend = nullptr);

  AudioBackend& Backend() { return *backend_; }
  // The null back end when that is what runs, else null.
  NullAudioBackend* Null() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }
  // The game's sounds by name.
  AudioClipLibrary& Clips() { return clips_; }

  // The ear: the enabled AudioListener component, else the object the app names here (the
  // camera's until the scene carries a listener), else the origin facing forward.
  void SetActiveListener(AudioListener* listener);
  void ClearActiveListener(const AudioListener* listener);
  void FollowObject(SceneObject* object);
  // Where the ear is this frame.
  Vec3 ListenerPosition() const;

  void OnFrameBegin() override;
  void OnRender() override;

 private:
  void SyncListener();
  void SyncPose();
  std::unique_ptr<AudioBackend> backend_;
  AudioClipLibrary clips_;
  float pushedGain_ = -1.0f;
  Handle<AudioListener> listener_;
  Handle<SceneObject> followed_;
};

}  // namespace vigil
