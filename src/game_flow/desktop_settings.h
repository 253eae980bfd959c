#pragma once
// The settings a desktop player looks for, on the settings screen beside its three switches:
// mouse sensitivity and master volume with - and + buttons, invert Y and full screen as
// toggles. Each press stores its own key and is applied at once; the value texts show what is
// stored. Nothing here touches the music, sound or quality switches.
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Text;

class DesktopSettings : public Component {
 public:
  DesktopSettings() = default;

  Handle<Text> sensitivityText;  // "100 %"
  Handle<Text> volumeText;       // "80 %"
  Handle<Text> invertYText;      // label of the invert Y toggle: "On" / "Off"
  Handle<Text> fullscreenText;   // label of the window toggle: "Full screen" / "Window"

  void Start() override;

  void SensitivityDown();
  void SensitivityUp();
  void VolumeDown();
  void VolumeUp();
  void InvertY_Btn();
  void Fullscreen_Btn();

  // Shows the stored values in the texts.
  void Refresh();

 private:
  void Store(std::string_view key, int value);
};

// Applies the stored choices when its scene starts: the settings screen's switches with their
// buttons and markers, although the screen itself is closed. Put it on an object that is
// active when the scene loads.
class VigilSetting;
class StoredChoices : public Component {
 public:
  StoredChoices() = default;

  Handle<VigilSetting> screen;
  Handle<DesktopSettings> desktop;

  // Start, not Awake: the scene's objects are all in place then, and music that began on
  // waking stops when its object is hidden.
  void Start() override;
};

}  // namespace vigil
