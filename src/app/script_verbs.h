#pragma once
// The script verbs that act on the game (click, touch checks, look, aim, teleport, kill, set,
// dump): each handler either does what a player or a test rig would, or says why it cannot,
// which stops the run as a script error.
#include <optional>
#include <string>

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
// Presses a button as a player would: a tap at the middle of its rectangle through the
// interface's pointer routing. Fails when something else on screen takes the tap.
std::optional<std::string> PressButton(Engine& engine, const std::string& name);
// Points the player's camera at a world point (yaw and pitch in degrees).
bool AimCameraAt(Engine& engine, float x, float y, float z);
void SetCameraLook(Engine& engine, float yaw, float pitch);
// Lethal damage through the damage intake: "player", "enemies" or an object name.
std::optional<std::string> Kill(Engine& engine, const std::string& target);

}  // namespace vigil::app
