#pragma once
// The main menu: shows the coin balance, reports "menu", and offers quit, outside links and
// a rewarded video. The advertising service writes the new balance into Pricetxt of the
// menu that started last (Instance) when a reward is paid.
#include <string>

#include "platform/core/component.h"
#include "platform/core/engine_instance.h"
#include "platform/core/object.h"

namespace vigil {

class Text;

class VigilMenu : public Component {
 public:
  // The main menu that started last; empty once that menu goes with its scene, so the
  // service never writes into a destroyed text.
  static inline EngineInstance<VigilMenu> Instance;

  VigilMenu() = default;

  Handle<Text> Pricetxt;

  // Addresses the scene passes to LinkButton from its link buttons.
  std::string moreGamesLink = "https://vigil-game.example.com/games";
  std::string rateLink = "https://vigil-game.example.com/rate";
  std::string privacyLink = "https://vigil-game.example.com/privacy";

  void Start() override;
  void OnDestroy() override;

  void Exit();
  void LinkButton(const std::string& MyLink);
  void WatchVideo();
};

}  // namespace vigil
