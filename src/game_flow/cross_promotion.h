#pragma once
// A clickable picture advertising another of our games. On first activity it downloads the
// game list from URL, then the first game's picture, and shows it on the Image of its own
// object; the Button there opens that game's store page. An empty list hides the panel.
//
// The list is downloaded once in the panel's life (again only if the panel was switched off
// before it arrived); the picture once per activation of the panel. Both downloads stop,
// and their requests are dropped, when the panel goes inactive or is destroyed.
#include <string>
#include <vector>

#include "game_flow/games_list.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/http_request.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil {

class CrossPromotion : public Component {
 public:
  CrossPromotion() = default;

  bool Android = true;    // links use the Android store's app-details address
  bool IOS = false;       // links use the iOS store's app address (only when Android is false)
  GamesList myGameList;   // empty until a list has been read
  Handle<Image> CpImage;  // the Image on this object, found when first active
  std::string URL = "https://vigil-game.example.com/crosspromotion/games.json";
  std::vector<std::string> image_url;  // picture addresses of the listed games

  // The game's "GameLink" is percent-encoded and appended to these.
  std::string androidStoreAddress = "https://play.google.com/store/apps/details?id=";
  std::string iosStoreAddress = "https://apps.apple.com/us/app/";
  // Timeouts and size limits of both downloads.
  HttpOptions requestOptions;

  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

  // Bound to the Button's click: opens the first game's store page once the list is here.
  void OpenLink();

 private:
  Routine GetData();
  void DrawUI();
  Routine LoadImage();

  void StartListDownload();
  void StartPictureDownload();

  Handle<Button> button_;
  Event<>::ListenerId clickListener_ = 0;
  RoutineHandle listRoutine_;
  RoutineHandle pictureRoutine_;
  bool firstActivityDone_ = false;
  bool listFinished_ = false;  // the list request completed, whatever its outcome
};

}  // namespace vigil
