#pragma once
// The settings screen: music on/off (the background music object shown or hidden), interface
// sound on/off (the interface audio source muted or not) and graphics quality low/high. Each
// switch is stored at once and applied at once; the screen applies the stored choices when it
// starts.
//
// Button pairs: the button on show is always the one that switches to the other choice, and
// each button object calls the operation named after it (MusicOff_Btn calls MusicOff_Btn_).
// With music on, MusicOff_Btn is shown and MusicOn_Btn hidden; with music off the reverse;
// the same for the sound pair. Entering the screen and pressing a button follow this one rule.
//
// The stored choices are applied when the menu scene starts too (StoredChoices calls
// ApplyStoredChoices), so the music stays off after a restart without opening this screen.
// With no quality chosen yet the markers show the level in use, never both.
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

class VigilSetting : public Component {
 public:
  VigilSetting() = default;

  Handle<SceneObject> BgMusic;
  Handle<SceneObject> UIMusic;
  Handle<SceneObject> MusicOff_Btn;
  Handle<SceneObject> MusicOn_Btn;
  Handle<SceneObject> Soundon_Btn;
  Handle<SceneObject> Soundoff_Btn;
  Handle<SceneObject> Quality_Low;
  Handle<SceneObject> Quality_High;

  void Start() override;
  // Music, sound and quality from the store, with the buttons and markers to match.
  void ApplyStoredChoices();

  void MusicOn_Btn_();
  void MusicOff_Btn_();
  void Soundon_Btn_();
  void Soundoff_Btn_();
  void Quality_Highuality();
  void Quality_Lowuality();
};

}  // namespace vigil
