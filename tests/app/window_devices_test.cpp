// What the windowed run does around the devices: when a lost focus pauses, and which pointer
// mode the game is in.
#include <gtest/gtest.h>

#include <memory>

#include "app/window_devices.h"
#include "game_flow/game_controller.h"
#include "platform/audio/audio_listener.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/package/character_input.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace vigil::app {
namespace {

// Checks two decisions of WindowDevices on a bare engine, with no window opened. The fixture
// builds a level with a hidden resume panel; its tests call PauseForFocusLoss and then read the
// time scale, the listener volume and the panel to see whether a pause took place. The pointer
// test has its own engine and changes it step by step, so each expectation depends on the state
// the earlier steps left. The listener volume is static and outlives an engine, which is why the
// fixture resets it before and after each test.
class FocusPause : public ::testing::Test {
 protected:
  FocusPause() {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    AudioListener::SetVolume(1.0f);
    SceneObject& go = engine.GetScene().CreateSceneObject("GameController");
    go.SetActive(false);  // only the pause is looked at: no level set-up
    level = &go.AddComponent<GameController>();
    SceneObject& panel = engine.GetScene().CreateSceneObject("ResumePanel");
    panel.SetActive(false);
    level->ResumePanel = &panel;
    // Activation waits until ResumePanel is assigned, so the controller is never active without
    // its panel.
    go.SetActive(true);
  }
  ~FocusPause() override { AudioListener::SetVolume(1.0f); }

  // Declared before the engine, so it is built first and destroyed last and also covers what is
  // logged while the engine is torn down.
  LogCapture log;  // the bare level says what it misses
  Engine engine;
  GameController* level = nullptr;
};

TEST_F(FocusPause, ALevelInPlayPausesWithItsPanelAndSilence) {
  WindowDevices::PauseForFocusLoss(engine);
  EXPECT_EQ(engine.GetTime().TimeScale(), 0.0f);
  EXPECT_EQ(AudioListener::Volume(), 0.0f);
  EXPECT_TRUE(engine.GetScene().FindIncludingInactive("ResumePanel")->ActiveSelf());
}

TEST_F(FocusPause, AFinishedOrAlreadyStoppedLevelIsLeftAlone) {
  level->LevelEnd = GameController::kWon;
  WindowDevices::PauseForFocusLoss(engine);
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  // The lookup has to include inactive objects, because the panel is expected to be hidden here.
  EXPECT_FALSE(engine.GetScene().FindIncludingInactive("ResumePanel")->ActiveSelf());

  // Back to running, so that the zero time scale is the only reason left for not pausing. The
  // scale itself can prove nothing in this half; the untouched volume and the hidden panel do.
  level->LevelEnd = GameController::kRunning;
  engine.GetTime().SetTimeScale(0.0f);  // a cutscene's stop, say
  WindowDevices::PauseForFocusLoss(engine);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  EXPECT_FALSE(engine.GetScene().FindIncludingInactive("ResumePanel")->ActiveSelf());
}

// Panels never stack: a focus lost while the mission, a result or the loading overlay is up
// opens no pause panel over it.
TEST_F(FocusPause, NoPausePanelOverAnotherPanel) {
  Handle<SceneObject> GameController::*panels[] = {&GameController::InstructionPanel, &GameController::LevelFail,
                                                   &GameController::Loading};
  for (auto field : panels) {
    SceneObject& other = engine.GetScene().CreateSceneObject("Other");
    level->*field = &other;
    WindowDevices::PauseForFocusLoss(engine);
    EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
    EXPECT_FALSE(engine.GetScene().FindIncludingInactive("ResumePanel")->ActiveSelf());
    EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Cursor) << "the panel has the cursor";
    other.SetActive(false);
  }
  WindowDevices::PauseForFocusLoss(engine);  // once they are gone, it pauses
  EXPECT_EQ(engine.GetTime().TimeScale(), 0.0f);
}

TEST(PointerMode, LookOnlyWhileACharacterIsPlayedWithoutTouchControls) {
  Engine engine;
  engine.AddSystem<InputSystem>(engine);
  engine.AddSystem<UiSystem>(engine, Vec2(1280, 720));
  EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Cursor);  // a menu
  engine.GetScene().CreateSceneObject("Player").AddComponent<CharacterInput>();
  EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Look);
  engine.GetTime().SetTimeScale(0.0f);
  EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Cursor);  // paused
  engine.GetTime().SetTimeScale(1.0f);
  // The character is still there and time runs again, so the touch controls alone bring the cursor
  // back. Deactivating their object below is enough to return to Look; it need not be destroyed.
  TouchControls& controls = TouchControls::Build(engine.GetScene());
  EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Cursor);
  controls.GetSceneObject().SetActive(false);
  EXPECT_EQ(WindowDevices::ChoosePointerMode(engine), PointerMode::Look);
}

}  // namespace
}  // namespace vigil::app
