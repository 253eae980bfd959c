#include "hud/controls_hint.h"

#include <string>
#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/input/input_names.h"
#include "platform/package/character_input.h"
#include "platform/ui/graphic.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil {

namespace {

// A binding's key as a player reads it on the keyboard.
std::string KeyLabel(std::string_view key) {
  if (key == "Mouse0") return "left click";
  if (key == "Mouse1") return "right click";
  if (key == "Mouse2") return "middle click";
  if (key == "LeftShift" || key == "RightShift") return "Shift";
  if (key == "LeftControl" || key == "RightControl") return "Ctrl";
  if (key == "LeftAlt" || key == "RightAlt") return "Alt";
  if (key == "Escape") return "Esc";
  if (key == "Horizontal" || key == "Vertical") return "WASD";
  if (key == "Mouse X" || key == "Mouse Y") return "mouse";
  return std::string(key);
}

}  // namespace

std::string ControlsHint::For(const SceneObject& player) {
  std::string line;
  auto add = [&line](std::string_view what, const std::string& keys) {
    if (keys.empty()) return;
    if (!line.empty()) line += "   ";
    line += std::string(what) + ": " + keys;
  };
  if (const auto* in = player.GetComponent<CharacterInput>()) {
    add("Move", KeyLabel(in->horizontalInput.keyboard));
    add("Look", KeyLabel(in->rotateCameraXInput.keyboard));
    add("Jump", KeyLabel(in->jumpInput.keyboard));
    add("Run", KeyLabel(in->sprintInput.keyboard));
  }
  if (const auto* rope = player.GetComponent<axGrapplingRope>())
    add("Rope", KeyLabel(rope->aimInput.keyboard) + " aims, " + KeyLabel(rope->throwInput.keyboard) + " throws");
  if (player.GetComponent<Ropebehaviour>()) add("Hookshot", KeyLabel(KeyName(Ropebehaviour::kHookshotKey)));
  if (const auto* fly = player.GetComponent<axFreeFlying>()) add("Fly", KeyLabel(fly->toggleFlyingInput.keyboard));
  if (const auto* melee = dynamic_cast<const MeleeInputCore*>(player.GetComponent<CharacterInput>()))
    add("Attack", KeyLabel(melee->weakAttackInput.keyboard));
  if (const auto* gun = dynamic_cast<const ShooterInputCore*>(player.GetComponent<CharacterInput>()))
    add("Shoot", "hold " + KeyLabel(gun->aimInput.keyboard) + ", " + KeyLabel(gun->shotInput.keyboard));
  // The level's own keys (GameController) and the window's (Alt frees the cursor).
  add("Pause", "Esc or P");
  add("Cursor", "hold Alt");
  return line;
}

void ControlsHint::Start() {
  const SceneObject* p = player.Get();
  if (Text* t = text.Get(); t && p) t->SetText(For(*p));
}

}  // namespace vigil
