#pragma once
// What the player sees while a rewarded advertisement plays: a panel over the menu with the
// advertisement, a countdown to the reward and a close button that gives it up. It follows the
// advertising service each frame; when the clip has run to the end and paid, the screen
// message says so.
#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;
class Text;

class RewardedAdPanel : public Component {
 public:
  RewardedAdPanel() = default;

  Handle<SceneObject> panel;
  Handle<Text> countdownText;  // "Your reward in 4 s"
  Handle<Text> artworkText;    // what is being advertised

  void Update() override;
  // The close button: ends the clip early, without the reward.
  void CloseRewarded();

  // "Your reward in N s", N rounded up.
  static std::string CountdownText(double remainingSeconds);

 private:
  bool shown_ = false;
  int paidSeen_ = -1;
};

}  // namespace vigil
