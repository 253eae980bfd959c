#pragma once
// The script verbs that act on the game (click, touch checks, look, aim, teleport, kill, set,
// dump): each handler either does what a player or a test rig would, or says why it cannot,
// which stops the run as a script error.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/input/input_script.h"
#include "platform/input/input_source.h"

namespace vigil {
class Engine;
class SceneObject;
class ScriptedInputSource;
class Button;
}  // namespace vigil

namespace vigil::app {

void InstallScriptVerbs(Engine& engine, ScriptedInputSource& script);

// The player object of the running scene (tagged "Player"), or null.
SceneObject* FindPlayer(Engine& engine);
// The visible button on an object named `name`; null with the reason when there is none.
Button* FindVisibleButton(Engine& engine, const std::string& name, std::string& why);
// Clicks a button as a player with a mouse would: the pointer moves to the middle of its
// rectangle and the left button goes down and up there, through the device pointer path.
// Fails, saying why, when the cursor is captured (a level with no panel up) or something else
// on screen takes the click.
std::optional<std::string> PressButton(Engine& engine, const std::string& name);
// The fingers of scripted touches: each `touch NAME` puts a finger on the middle of the
// control's rectangle through the device pointer path (as the window's fingers do); a tap's
// finger goes up at the next frame begin, a `down` one at its `up`.
class ScriptPointer final : public InputSource {
 public:
  explicit ScriptPointer(Engine& engine);
  std::optional<std::string> Touch(const std::string& name, PressAction action);
  void Pump(const InputFrameInfo& frame, InputSink& sink) override;

 private:
  struct Finger {
    std::string name;
    int id = 0;
    Vec2 at{0.0f};
    std::uint64_t liftFrame = 0;  // 0: held until its up
  };
  void Lift(std::vector<Finger>::iterator finger);
  Engine& engine_;
  std::vector<Finger> fingers_;
};

// Points the player's camera at a world point (yaw and pitch in degrees).
bool AimCameraAt(Engine& engine, float x, float y, float z);
void SetCameraLook(Engine& engine, float yaw, float pitch);
// Puts the player a step behind that object, facing it, the camera on its chest.
std::optional<std::string> Approach(Engine& engine, const std::string& name);
// Lethal damage through the damage intake: "player", "enemies" or an object name.
std::optional<std::string> Kill(Engine& engine, const std::string& target);

}  // namespace vigil::app
