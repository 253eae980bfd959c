#pragma once
// The menu panel that tells why a level could not be loaded, and the message it shows.
#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Engine;
class Text;

// Shows why the last scene could not be loaded (the message stays until one is shown).
class LoadErrorPanel : public Component {
 public:
  Handle<Text> text;
  void Start() override;
  void Close();
};

// The message of the engine's last refused scene file; taken (and cleared) by the panel that
// shows it.
void SetLoadFailure(Engine& engine, std::string message);
const std::string& LoadFailure(Engine& engine);
std::string TakeLoadFailure(Engine& engine);

}  // namespace vigil
