// The load-failure message belongs to the engine whose scene was refused: a second engine's
// menu panel never shows it.
#include <gtest/gtest.h>

#include <string>

#include "game_flow/load_error_panel.h"
#include "platform/core/core.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

TEST(LoadErrorPanelTest, EachEngineKeepsItsOwnLoadFailure) {
  Engine a;
  Engine b;
  SetLoadFailure(a, "levels/level0.json: objects[3]: unknown field");
  EXPECT_EQ(LoadFailure(b), "");
  EXPECT_EQ(LoadFailure(a), "levels/level0.json: objects[3]: unknown field");

  SceneObject& panelB = b.GetScene().CreateSceneObject("LoadErrorPanel");
  auto& textB = panelB.AddComponent<Text>();
  panelB.AddComponent<LoadErrorPanel>().text = &textB;
  b.RunFrame();
  EXPECT_FALSE(panelB.ActiveSelf()) << "the other engine has nothing to report";

  SceneObject& panelA = a.GetScene().CreateSceneObject("LoadErrorPanel");
  auto& textA = panelA.AddComponent<Text>();
  panelA.AddComponent<LoadErrorPanel>().text = &textA;
  a.RunFrame();
  EXPECT_TRUE(panelA.ActiveSelf());
  EXPECT_EQ(textA.GetText(), "This level could not be loaded:\nlevels/level0.json: objects[3]: unknown field");
  EXPECT_EQ(TakeLoadFailure(a), "") << "the panel took the message";
}

}  // namespace
}  // namespace vigil::test
