#include "game_flow/screen_message.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/services/app_services.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
// Long enough for any address the game links to; a longer one would run off the panel.
constexpr std::size_t kMaxShownUrl = 120;
}  // namespace

std::string ScreenMessage::PageMessage(std::string_view url) {
  std::string shown(url.substr(0, kMaxShownUrl));
  if (url.size() > kMaxShownUrl) shown += "...";
  return "No web browser could be opened. The page is at:\n" + shown;
}

ScreenMessage* ScreenMessage::Find(const Scene& scene) { return scene.FindObjectOfType<ScreenMessage>(); }

void ScreenMessage::Show(std::string_view message) {
  current_.assign(message);
  left_ = seconds;
  if (Text* t = text.Get()) t->SetText(message);
  else Log::Error("NullReferenceException: ScreenMessage.text is not set");
  if (SceneObject* p = panel.Get()) p->SetActive(true);
  else Log::Error("NullReferenceException: ScreenMessage.panel is not set");
  Log::Message("Message shown: " + current_);
}

void ScreenMessage::Close() {
  current_.clear();
  left_ = 0.0;
  if (SceneObject* p = panel.Get()) p->SetActive(false);
}

bool ScreenMessage::Showing() const { return panel && panel->ActiveSelf(); }

void ScreenMessage::Update() {
  if (AppServices* services = GetEngine().GetSystem<AppServices>())
    for (const std::string& url : services->TakeFailedUrls()) Show(PageMessage(url));
  if (!Showing()) return;
  left_ -= GetTime().UnscaledDeltaTime();
  if (left_ <= 0.0) Close();
}

}  // namespace vigil
