#pragma once
// The audio kind's engine system: owns the back end (the null one unless another is given)
// and keeps the device's listener gain equal to AudioListener::Volume(). Sources find it
// through the engine; without it they keep their state all the same.
#include <memory>

#include "platform/audio/audio_backend.h"
#include "platform/core/engine.h"

namespace vigil {

class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(std::unique_ptr<AudioBackend> backend = nullptr);

  AudioBackend& Backend() { return *backend_; }
  // The null back end when that is what runs, else null.
  NullAudioBackend* Null() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }

  void OnFrameBegin() override;
  void OnRender() override;

 private:
  void SyncListener();
  std::unique_ptr<AudioBackend> backend_;
  float pushedGain_ = -1.0f;
};

}  // namespace vigil
