#include "game_flow/load_error_panel.h"

#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/graphic.h"

namespace vigil {

namespace {
struct LoadFailureSlot {
  std::string message;
};
std::string& FailureSlot(Engine& engine) { return engine.Keep<LoadFailureSlot>().message; }
}  // namespace

void SetLoadFailure(Engine& engine, std::string message) { FailureSlot(engine) = std::move(message); }
const std::string& LoadFailure(Engine& engine) { return FailureSlot(engine); }
std::string TakeLoadFailure(Engine& engine) {
  std::string m;
  m.swap(FailureSlot(engine));
  return m;
}

void LoadErrorPanel::Start() {
  std::string message = TakeLoadFailure(GetEngine());
  if (message.empty()) {
    GetSceneObject().SetActive(false);
    return;
  }
  if (Text* t = text.Get()) t->SetText("This level could not be loaded:\n" + message);
}

void LoadErrorPanel::Close() { GetSceneObject().SetActive(false); }

}  // namespace vigil
