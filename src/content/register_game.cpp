// The game's own small components that the scenes place (HUD, mood, cutscene shots, panels,
// triggers), each registered by the name the scene files use.
#include "content/component_registry.h"
#include "game_flow/camera_dolly.h"
#include "game_flow/dialogue_lines.h"
#include "game_flow/game_controller.h"
#include "game_flow/load_error_panel.h"
#include "game_flow/picture_reveal.h"
#include "hud/controls_hint.h"
#include "hud/hud_combat.h"
#include "hud/hud_display.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"
#include "platform/package/character_camera.h"
#include "platform/ui/graphic.h"
#include "world/level_mood.h"
#include "world/player_trigger.h"

namespace vigil::content {

void RegisterGameComponents(ComponentRegistry& r) {
  r.Add<PlayerTrigger>("PlayerTrigger").Bool("once", &PlayerTrigger::once).Calls("onEnter", &PlayerTrigger::onEnter);
  r.Add<PictureReveal>("PictureReveal");
  r.Add<HudDisplay>("HudDisplay")
      .Ref<GameController>("controller", &HudDisplay::controller)
      .Object("player", &HudDisplay::player)
      .Ref<Image>("healthBar", &HudDisplay::healthBar)
      .Ref<Image>("staminaBar", &HudDisplay::staminaBar)
      .Ref<Text>("enemiesText", &HudDisplay::enemiesText)
      .Ref<Text>("coinsText", &HudDisplay::coinsText);
  r.Add<HurtPulse>("HurtPulse")
      .Object("player", &HurtPulse::player)
      .Ref<AudioSource>("sound", &HurtPulse::sound)
      .Float("riseSeconds", &HurtPulse::riseSeconds, 0.0, 1.0)
      .Float("fadeSeconds", &HurtPulse::fadeSeconds, 0.05, 5.0);
  r.Add<HudMap>("HudMap")
      .Ref<GameController>("controller", &HudMap::controller)
      .Object("player", &HudMap::player)
      .Ref<Image>("map", &HudMap::map)
      .Ref<Image>("playerMark", &HudMap::playerMark)
      .Float("viewMetres", &HudMap::viewMetres, 10.0, 1000.0);
  r.Add<EnemyArrows>("EnemyArrows")
      .Ref<GameController>("controller", &EnemyArrows::controller)
      .Ref<CharacterCamera>("camera", &EnemyArrows::camera)
      .Float("margin", &EnemyArrows::margin, 0.0, 400.0)
      .Float("topMargin", &EnemyArrows::topMargin, 0.0, 400.0);
  r.Add<ControlsHint>("ControlsHint").Object("player", &ControlsHint::player).Ref<Text>("text", &ControlsHint::text);
  r.Add<LevelMood>("LevelMood")
      .String("timeOfDay", &LevelMood::timeOfDay)
      .Color("skyTop", &LevelMood::skyTop)
      .Color("skyHorizon", &LevelMood::skyHorizon)
      .Color("fogColor", &LevelMood::fogColor)
      .Float("fogStart", &LevelMood::fogStart, 0.0, 100000.0)
      .Float("fogEnd", &LevelMood::fogEnd, 0.0, 100000.0)
      .Vector3("sunDirection", &LevelMood::sunDirection)
      .Color("sunColor", &LevelMood::sunColor)
      .Float("sunIntensity", &LevelMood::sunIntensity, 0.0, 100.0)
      .Color("ambient", &LevelMood::ambient)
      .Color("buildingTint", &LevelMood::buildingTint);
  r.Add<CameraDolly>("CameraDolly")
      .Vector3("from", &CameraDolly::from)
      .Vector3("to", &CameraDolly::to)
      .Vector3("lookAt", &CameraDolly::lookAt)
      .Float("seconds", &CameraDolly::seconds, 0.0, 3600.0);
  r.Add<DialogueLines>("DialogueLines")
      .Ref<Text>("text", &DialogueLines::text)
      .StringList("lines", &DialogueLines::lines)
      .Float("secondsPerLine", &DialogueLines::secondsPerLine, 0.0, 3600.0);
  r.Add<LoadErrorPanel>("LoadErrorPanel")
      .Ref<Text>("text", &LoadErrorPanel::text)
      .Method("Close", &LoadErrorPanel::Close);
}

}  // namespace vigil::content
