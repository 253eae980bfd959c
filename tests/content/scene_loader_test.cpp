// The scene loader on small files: what it builds, and what it refuses with which message.
#include "content/scene_loader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "content/component_registry.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

using content::LoadSceneText;

class SceneLoaderTest : public ::testing::Test {
 protected:
  content::LoadResult Load(const std::string& text) {
    return LoadSceneText(world.engine.GetScene(), text, "t.json", assets.path());
  }
  TempDir assets;
  GameWorld world;
};

TEST_F(SceneLoaderTest, ReferencesAreSetBeforeAnythingWakesUpEvenForwardOnes) {
  // The menu names a text that comes later in the file; its Start writes the balance there.
  world.settings.SetInt("Price", 3000);
  auto r = Load(R"({"objects": [
      {"name": "Ads", "components": [{"type": "AdsManager"}]},
      {"name": "Menu", "components": [{"type": "VigilMenu", "Pricetxt": "Coins"}]},
      {"name": "Panel", "position": [1, 2, 3], "children": [
        {"name": "Coins", "position": [1, 0, 0], "components": [{"type": "Text", "text": "?"}]}]},
      {"name": "Hidden", "active": false, "tag": "Marker", "layer": 9}]})");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.objectCount, 5u);
  world.engine.RunFrame();
  SceneObject* coins = world.Find("Coins");
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->GetComponent<Text>()->text, "3000");
  EXPECT_EQ(coins->GetTransform().Position(), Vec3(2, 2, 3));  // local to its parent
  SceneObject* hidden = world.FindAny("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->ActiveSelf());
  EXPECT_EQ(hidden->Tag(), "Marker");
  EXPECT_EQ(hidden->Layer(), 9);
  EXPECT_TRUE(world.log.errors().empty()) << world.log.errors().front();
}

TEST_F(SceneLoaderTest, ButtonsCallTheOperationsTheyNameWithTheirArguments) {
  auto r = Load(R"({"objects": [
      {"name": "Panel", "active": false},
      {"name": "Open", "components": [{"type": "Button", "onClick": [
          {"target": "Panel", "call": "SetActive", "arg": true},
          {"target": "Open", "call": "SetActive", "arg": false}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error;
  world.engine.RunFrame();
  ASSERT_TRUE(world.Find("Open")->GetComponent<Button>()->Click());
  EXPECT_TRUE(world.Shown("Panel"));
  EXPECT_FALSE(world.Shown("Open"));
}

struct Refusal {
  const char* name;
  const char* text;
  const char* expected;  // the whole message, file and field included
};

class SceneLoaderRefusalTest : public SceneLoaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SceneLoaderRefusalTest, NamesTheFileTheFieldAndTheReasonAndLeavesNothingBehind) {
  const Refusal& c = GetParam();
  auto r = Load(c.text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, c.expected);
  world.engine.RunFrame();
  EXPECT_EQ(world.engine.GetScene().ObjectCount(), 0u) << "a refused file must leave no objects";
  EXPECT_EQ(world.engine.GetScene().FindObjectOfType<GameController>(true), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderRefusalTest,
    ::testing::Values(
        Refusal{"NotJson", "{", "t.json: (file): not valid JSON"},
        Refusal{"NoObjects", "{}", "t.json: (file): holds no objects (an empty scene has no way out)"},
        Refusal{"NoObjectsInAList", R"({"objects": []})",
                "t.json: (file): holds no objects (an empty scene has no way out)"},
        Refusal{"OutsideBytesEscaped", R"({"objects": [{"name": "A\u0001\u001b[2J", "layer": 99}]})",
                "t.json: objects[0] 'A\\x01\\x1b[2J'.layer: 99 is out of range (0 to 31)"},
        Refusal{"UnknownTopField", R"({"objetcs": []})", "t.json: objetcs: unknown field"},
        Refusal{"MissingName", R"({"objects": [{"tag": "x"}]})", "t.json: objects[0]: missing \"name\""},
        Refusal{"UnknownComponent", R"({"objects": [{"name": "A", "components": [{"type": "Teleporter"}]}]})",
                "t.json: objects[0] 'A'.components[0].type: unknown component 'Teleporter'"},
        Refusal{"UnknownField", R"({"objects": [{"name": "A", "components": [{"type": "Text", "txet": "hi"}]}]})",
                "t.json: objects[0] 'A'.components[0].txet: unknown field of Text"},
        Refusal{"WrongType", R"({"objects": [{"name": "A", "components": [{"type": "Text", "text": 5}]}]})",
                "t.json: objects[0] 'A'.components[0] Text.text: expected text, got a number"},
        Refusal{"MissingReference",
                R"({"objects": [{"name": "A", "components": [{"type": "GameController", "Player": "Hero"}]}]})",
                "t.json: objects[0] 'A'.components[0] GameController.Player: no object named 'Hero'"},
        Refusal{"AmbiguousReference",
                R"({"objects": [{"name": "B"}, {"name": "B"},
                    {"name": "A", "components": [{"type": "GameController", "Player": "B"}]}]})",
                "t.json: objects[2] 'A'.components[0] GameController.Player: more than one object is named 'B'"},
        Refusal{"NegativeCount",
                R"({"objects": [{"name": "A", "components": [{"type": "GameController", "Enemy": [6, -1]}]}]})",
                "t.json: objects[0] 'A'.components[0] GameController.Enemy[1]: -1 is negative; a count starts at 0"},
        Refusal{"HugeNumber", R"({"objects": [{"name": "A", "position": [0, 1e300, 0]}]})",
                "t.json: objects[0] 'A'.position[1]: 1e+300 is out of range (-1e+06 to 1e+06)"},
        Refusal{
            "HugeCount",
            R"({"objects": [{"name": "A", "components": [{"type": "GameController", "Enemy": [99999999999999999999]}]}]})",
            "t.json: objects[0] 'A'.components[0] GameController.Enemy[0]: 1e+20 is out of range (0 to 10000)"},
        Refusal{"FractionalCount",
                R"({"objects": [{"name": "A", "components": [{"type": "GameController", "Enemy": [2.5]}]}]})",
                "t.json: objects[0] 'A'.components[0] GameController.Enemy[0]: expected a whole number, got 2.5"},
        Refusal{
            "WrongComponentOnReference",
            R"({"objects": [{"name": "T"}, {"name": "A", "components": [{"type": "GameController", "Instruction_Text": "T"}]}]})",
            "t.json: objects[1] 'A'.components[0] GameController.Instruction_Text: object 'T' has no component "
            "of the type this field needs"},
        Refusal{
            "UnknownOperation",
            R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"target": "A", "call": "Fly"}]}]}]})",
            "t.json: objects[0] 'A'.components[0] Button.onClick[0].call: object 'A' has no component with the "
            "operation 'Fly'"},
        Refusal{"OperationArgumentOutOfRange",
                R"({"objects": [{"name": "S", "components": [{"type": "VigilLevel_Slec"}]},
                    {"name": "A", "components": [{"type": "Button", "onClick": [{"target": "S", "call": "LevelButton", "arg": 7}]}]}]})",
                "t.json: objects[1] 'A'.components[0] Button.onClick[0].call.arg: 7 is out of range (0 to 4)"},
        Refusal{"LayerOutOfRange", R"({"objects": [{"name": "A", "layer": 32}]})",
                "t.json: objects[0] 'A'.layer: 32 is out of range (0 to 31)"},
        Refusal{"IncludeOutsideAssets", R"({"include": ["../secrets.json"]})",
                "t.json: include[0]: '../secrets.json' is not a file inside the assets folder"},
        Refusal{
            "NavMeshFileOutsideAssets",
            R"({"objects": [{"name": "L", "components": [{"type": "NavMeshBaker", "navmesh": "/etc/x.navmesh"}]}]})",
            "t.json: objects[0] 'L'.components[0] NavMeshBaker.navmesh: '/etc/x.navmesh' is not a file inside the "
            "assets folder"},
        Refusal{"NavMeshFileNotText",
                R"({"objects": [{"name": "L", "components": [{"type": "NavMeshBaker", "navmesh": 3}]}]})",
                "t.json: objects[0] 'L'.components[0] NavMeshBaker.navmesh: expected text, got a number"},
        Refusal{"BadColour", R"({"objects": [{"name": "A", "components": [{"type": "Text", "color": "#12345z"}]}]})",
                "t.json: objects[0] 'A'.components[0] Text.color: \"#12345z\" is not a hexadecimal colour"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneLoaderTest, IncludedFilesShareNamesAndAreNamedInTheirOwnErrors) {
  {
    std::ofstream(assets / "part.json") << R"({"objects": [{"name": "Target"}]})";
    std::ofstream(assets / "broken.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
  }
  auto ok = Load(R"({"include": ["part.json"], "objects": [
      {"name": "A", "components": [{"type": "GameController", "Player": "Target"}]}]})");
  ASSERT_TRUE(ok.ok()) << ok.error;
  auto bad = Load(R"({"include": ["broken.json"]})");
  EXPECT_EQ(bad.error, "broken.json: objects[0] 'X'.components[0].type: unknown component 'Nope'");
  auto missing = Load(R"({"include": ["gone.json"]})");
  EXPECT_EQ(missing.error, "t.json: include[0]: cannot read 'gone.json'");
}

// Files that include each other over and over: the load stops at its budget of files and
// bytes, each checked before the next file is read.
TEST_F(SceneLoaderTest, ALoadHasABudgetOfFilesAndBytesCheckedBeforeReading) {
  auto tenOf = [](const char* name) {
    std::string list;
    for (int i = 0; i < 10; ++i) list += std::string(i ? ", " : "") + "\"" + name + "\"";
    return list;
  };
  {
    std::ofstream(assets / "a.json") << R"({"include": [)" + tenOf("b.json") + R"(]})";
    std::ofstream(assets / "b.json") << R"({"include": [)" + tenOf("c.json") + R"(]})";
    std::ofstream(assets / "c.json") << R"({"objects": [{"name": "X"}]})";
    std::ofstream(assets / "one.json") << R"({"objects": [{"name": "Y"}]})";
    std::ofstream(assets / "big.json") << " ";
  }
  // 1 + 10 + 100 + 1000 files; the 257th is never opened.
  auto fan = Load(R"({"include": [)" + tenOf("a.json") + R"(]})");
  EXPECT_EQ(fan.error, "b.json: include[9]: more than 256 files in one load");

  std::filesystem::resize_file(assets / "big.json", (16u << 20) + 1);  // sparse: costs no disk
  auto big = Load(R"({"include": ["big.json"]})");
  EXPECT_EQ(big.error, "t.json: include[0]: 'big.json' is larger than 16777216 bytes");
  auto whole = content::LoadSceneFile(world.engine.GetScene(), assets / "big.json", assets.path());
  EXPECT_EQ(whole.error, "big.json: (file): larger than 16777216 bytes");

  content::LoadLimits tight;
  tight.maxTotalBytes = 80;
  auto bytes = LoadSceneText(world.engine.GetScene(), R"({"include": ["one.json", "one.json"]})", "t.json",
                             assets.path(), tight);
  EXPECT_EQ(bytes.error, "t.json: include[1]: the files of one load pass 80 bytes");
  world.engine.RunFrame();
  EXPECT_EQ(world.engine.GetScene().ObjectCount(), 0u);
}

}  // namespace
}  // namespace vigil::test
