#pragma once
// The first scene: a loading overlay for 3 s, then the policy panel with a link to the policy
// text and an accept button; accepting shows the overlay again and loads "MainMenu" 3 s later.
// Acceptance is not stored: every launch asks again.
#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class VigilSplash : public Component {
 public:
  VigilSplash() = default;

  Handle<SceneObject> MyLoading;
  Handle<SceneObject> PolicyPanel;
  // The address the policy link button passes to Refrence.
  std::string policyLink = "https://vigil-game.example.com/privacy";

  void Start() override;

  void Acceptbtn();
  void Refrence(const std::string& link);
  void delay();
  void delayscene();
};

}  // namespace vigil
