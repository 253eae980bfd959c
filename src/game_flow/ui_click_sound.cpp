/*
 * Plays a click for UI buttons that ask for one, through the audio source on its own object.
 * Enabling subscribes to the UI system's click event and disabling unsubscribes, with `listener_`
 * holding the subscription, negative when there is none.
 */
#include "game_flow/ui_click_sound.h"

#include <string>

#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_clip_library.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_system.h"

namespace vigil {

void UiClickSound::Start() {
  AudioSource* source = GetSceneObject().GetComponent<AudioSource>();
  if (!source) {
    Log::Error("UiClickSound: " + GetSceneObject().Name() + " has no AudioSource to play the click on");
    return;
  }
  // The sound setting is read once here, so a later change to it does not reach this source
  // through this class.
  if (StoredSettings* settings = GetEngine().GetSystem<StoredSettings>())
    source->SetMute(settings->GetInt(kKeySound) == kSwitchOffValue);
}

void UiClickSound::OnEnable() {
  UiSystem* ui = GetEngine().GetSystem<UiSystem>();
  // A listener already held is kept, so a click is not handled twice.
  if (!ui || listener_ >= 0) return;
  listener_ = ui->onButtonClicked.AddListener(*this, [this](Button* b) { Clicked(b); });
}

void UiClickSound::OnDisable() {
  if (listener_ < 0) return;
  if (UiSystem* ui = GetEngine().GetSystem<UiSystem>()) ui->onButtonClicked.RemoveListener(listener_);
  listener_ = -1;
}

void UiClickSound::Clicked(const Button* button) {
  if (!button || !button->clickSound) return;
  AudioSource* source = GetSceneObject().GetComponent<AudioSource>();
  // Muted clicks return here and are not counted in `clicksPlayed`.
  if (!source || source->Mute()) return;
  AudioSystem* audio = GetEngine().GetSystem<AudioSystem>();
  if (!audio) return;
  source->PlayOneShot(audio->Clips().Get(clips::kUiClick), volumeScale);
  ++clicksPlayed;
}

}  // namespace vigil
