#pragma once
// The interface click: every button press in the scene plays the click once on this object's
// AudioSource. The source is the interface sound that the settings' sound switch mutes (the
// stored switch is applied at start too, in scenes without a settings screen), and a muted
// source plays nothing at all. Buttons with clickSound off stay silent.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/event.h"

namespace vigil {

class Button;

class UiClickSound : public Component {
 public:
  UiClickSound() = default;

  float volumeScale = 1.0f;
  // Clicks played since start (the state dump and tests read it).
  std::int64_t clicksPlayed = 0;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Clicked(const Button* button);
  int listener_ = -1;
};

}  // namespace vigil
