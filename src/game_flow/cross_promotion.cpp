#include "game_flow/cross_promotion.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/services/app_services.h"

namespace vigil {

namespace {

void NullReference(std::string_view what) { Log::Error("NullReferenceException: CrossPromotion." + std::string(what)); }

// Pictures arrive top row first; textures keep the bottom row first.
std::shared_ptr<Texture> TextureFromPicture(const Picture& picture, std::string name) {
  auto texture = std::make_shared<Texture>();
  texture->name = std::move(name);
  texture->width = picture.width;
  texture->height = picture.height;
  const std::size_t row = static_cast<std::size_t>(picture.width) * 4u;
  texture->rgba.resize(row * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * row;
    const std::size_t to = static_cast<std::size_t>(picture.height - 1 - y) * row;
    std::memcpy(texture->rgba.data() + to, picture.rgba.data() + from, row);
  }
  return texture;
}

}  // namespace

void CrossPromotion::Start() {
  firstActivityDone_ = true;
  CpImage = GetSceneObject().GetComponent<Image>();
  if (!CpImage) NullReference("CpImage: no Image on '" + GetSceneObject().Name() + "'");
  if (Button* button = GetSceneObject().GetComponent<Button>()) {
    button_ = button;
    clickListener_ = button->onClick.AddListener(*this, [this] { OpenLink(); });
  } else {
    NullReference("Start: no Button on '" + GetSceneObject().Name() + "'");
  }
  StartListDownload();
}

void CrossPromotion::OnEnable() {
  // The first activation is handled by Start; later ones pick up what was cut off.
  if (!firstActivityDone_) return;
  if (!listFinished_) {
    StartListDownload();
  } else if (!myGameList.allGames.empty()) {
    StartPictureDownload();
  }
}

void CrossPromotion::OnDestroy() {
  // The button may outlive this component; it must not call into a destroyed one.
  if (Button* button = button_.Get()) button->onClick.RemoveListener(clickListener_);
  button_.Reset();
}

void CrossPromotion::StartListDownload() {
  if (IsRoutineRunning(listRoutine_)) return;
  listRoutine_ = StartRoutine(GetData());
}

void CrossPromotion::StartPictureDownload() {
  if (IsRoutineRunning(pictureRoutine_)) return;
  pictureRoutine_ = StartRoutine(LoadImage());
}

Routine CrossPromotion::GetData() {
  HttpClient* http = GetEngine().GetSystem<HttpClient>();
  if (!http) {
    listFinished_ = true;
    NullReference("GetData: no HttpClient");
    co_return;
  }
  // Held here so the request lives exactly as long as this routine: when the panel goes
  // away the routine is destroyed and the client drops the orphaned request.
  std::shared_ptr<HttpRequest> request = http->Get(URL, requestOptions);
  co_await WaitFor(request);
  listFinished_ = true;
  if (request->error()) {
    Log::Error(request->error().text);
    co_return;
  }
  // The status is not looked at: an error page that carries a list is still a list.
  JsonReadResult result = ReadJsonRecord(request->body(), myGameList);
  if (!result.ok()) {
    Log::Error(result.error);
    co_return;
  }
  DrawUI();
}

void CrossPromotion::DrawUI() {
  const std::size_t n = myGameList.allGames.size();
  image_url.assign(n, std::string());
  Log::Message(std::to_string(n));
  if (n != 0) {
    Log::Message("We Are Fetching Data");
    GetSceneObject().SetActive(true);
    for (std::size_t i = 0; i < n; ++i) image_url[i] = myGameList.allGames[i].ImageURL;
    StartPictureDownload();
  } else {
    Log::Message("It's Null");
    GetSceneObject().SetActive(false);
  }
}

Routine CrossPromotion::LoadImage() {
  if (image_url.empty()) co_return;
  const std::string url = image_url[0];
  // The address comes from the downloaded list: only ever fetch http or https.
  if (!IsHttpUrl(url)) {
    Log::Error("CrossPromotion refused a picture address that is not http or https: " + UrlForLog(url));
    co_return;
  }
  HttpClient* http = GetEngine().GetSystem<HttpClient>();
  if (!http) {
    NullReference("LoadImage: no HttpClient");
    co_return;
  }
  std::shared_ptr<HttpRequest> request = http->GetTexture(url, requestOptions);
  co_await WaitFor(request);
  if (request->error()) {
    Log::Error(request->error().text);
    co_return;
  }
  Log::Message("No Error");
  const Picture& picture = request->picture();
  Sprite sprite(UrlForLog(url), TextureFromPicture(picture, UrlForLog(url)));
  sprite.rectMin = Vec2(0.0f, 0.0f);
  sprite.rectSize = Vec2(static_cast<float>(picture.width), static_cast<float>(picture.height));
  sprite.pivot = Vec2(0.5f, 0.5f);
  if (Image* image = CpImage.Get()) {
    image->sprite = std::move(sprite);
  } else {
    NullReference("CpImage is not set");
  }
}

void CrossPromotion::OpenLink() {
  if (myGameList.allGames.empty()) return;  // no list yet, or an empty one
  std::string address;
  if (Android) {
    address = androidStoreAddress;
  } else if (IOS) {
    address = iosStoreAddress;
  } else {
    return;
  }
  // The link comes from the server: encoded, it can only ever be the game's identifier.
  address += UrlEncode(myGameList.allGames[0].GameLink);
  AppServices* services = GetEngine().GetSystem<AppServices>();
  if (!services) return NullReference("OpenLink: no AppServices");
  services->OpenUrl(address);  // a refused address or a missing opener is logged there
}

}  // namespace vigil
