#include "game_flow/load_error_panel.h"

#include <string>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
std::string& FailureSlot() {
  static std::string message;
  return message;
}
}  // namespace

void SetLoadFailure(std::string message) { FailureSlot() = std::move(message); }
const std::string& LoadFailure() { return FailureSlot(); }
std::string TakeLoadFailure() {
  std::string m;
  m.swap(FailureSlot());
  return m;
}

void LoadErrorPanel::Start() {
  std::string message = TakeLoadFailure();
  if (message.empty()) {
    GetSceneObject().SetActive(false);
    return;
  }
  if (Text* t = text.Get()) t->SetText("This level could not be loaded:\n" + message);
}

void LoadErrorPanel::Close() { GetSceneObject().SetActive(false); }

}  // namespace vigil
