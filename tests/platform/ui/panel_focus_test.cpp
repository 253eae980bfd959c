// Which panel keys and a gamepad drive: the topmost one shown. Frames with no panel shown skip
// the draw list, so a panel shown, added or hidden later must be seen at the next frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

class PanelFocus : public ::testing::Test {
 protected:
  PanelFocus() : ui(engine.AddSystem<UiSystem>(engine, Vec2(1920, 1080))) {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    SceneObject& canvasObject = engine.GetScene().CreateSceneObject("Canvas");
    canvasObject.AddComponent<Canvas>();
    canvas = &canvasObject;
    // World canvases with buttons but no panel, as enemies' health bars are.
    for (int i = 0; i < 3; ++i) {
      SceneObject& bar = engine.GetScene().CreateSceneObject("Bar" + std::to_string(i));
      bar.AddComponent<Canvas>();
      MakeButton("BarButton" + std::to_string(i), bar);
    }
  }

  Button& MakeButton(const std::string& name, SceneObject& parent) {
    SceneObject& go = engine.GetScene().CreateSceneObject(name, &parent);
    go.AddComponent<RectTransform>().sizeDelta = Vec2(100, 50);
    go.AddComponent<Image>();
    return go.AddComponent<Button>();
  }
  // A panel under the main canvas with two buttons; `main` has the focus when it shows.
  SceneObject& MakePanel(const std::string& name, const std::string& main) {
    SceneObject& go = engine.GetScene().CreateSceneObject(name, canvas);
    go.AddComponent<RectTransform>().sizeDelta = Vec2(400, 300);
    go.AddComponent<UiPanel>().mainButton = main;
    MakeButton(name + "A", go);
    MakeButton(name + "B", go);
    return go;
  }
  std::string Focused() const {
    const Button* b = ui.FocusedButton();
    return b ? b->GetSceneObject().Name() : "";
  }

  Engine engine;
  UiSystem& ui;
  SceneObject* canvas = nullptr;
};

TEST_F(PanelFocus, APanelShownAfterFramesWithNoneTakesTheFocusAtOnce) {
  SceneObject& pause = MakePanel("Pause", "PauseB");
  pause.SetActive(false);
  engine.RunFrames(5);
  EXPECT_EQ(Focused(), "");
  pause.SetActive(true);
  engine.RunFrame();
  EXPECT_EQ(Focused(), "PauseB");
  pause.SetActive(false);
  engine.RunFrame();
  EXPECT_EQ(Focused(), "");
}

TEST_F(PanelFocus, APanelAddedLaterIsFoundAndTheTopmostShownOneWins) {
  engine.RunFrames(3);
  EXPECT_EQ(Focused(), "");
  MakePanel("Win", "WinA");
  engine.RunFrame();
  EXPECT_EQ(Focused(), "WinA");
  // Later in the hierarchy is drawn over it.
  SceneObject& lose = MakePanel("Lose", "LoseB");
  engine.RunFrame();
  EXPECT_EQ(Focused(), "LoseB");
  // A disabled panel component does not count: the one below takes the focus back.
  lose.GetComponent<UiPanel>()->SetEnabled(false);
  engine.RunFrame();
  EXPECT_EQ(Focused(), "WinA");
}

}  // namespace
}  // namespace vigil
