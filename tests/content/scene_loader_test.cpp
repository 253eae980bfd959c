// The scene loader on small files: what it builds, and what it refuses with which message.
#include "content/scene_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "content/component_registry.h"
#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

using content::LoadSceneText;

// Feeds short JSON scenes to the scene loader as text and checks what ends up in the engine's
// scene or which message comes back. Accepted scenes are run for a frame where waking up matters,
// and the objects, texts and button effects are then looked at. Refused scenes come from a table
// of name, text and whole expected message, and go through one shared test that also demands an
// empty scene. The fixture lends its temporary folder as the assets folder, so include files
// written there can be found.
class SceneLoaderTest : public ::testing::Test {
 protected:
  // The name "t.json" does not exist on disk; it is only the label that the expected messages
  // begin with. Changing it means changing the whole table of refusals.
  content::LoadResult Load(const std::string& text) {
    return LoadSceneText(world.engine.GetScene(), text, "t.json", assets.path());
  }
  // Declared before the world, so the folder is made first and is removed only after the engine
  // has gone.
  TempDir assets;
  GameWorld world;
};

// The order in the file matters here: "Menu" refers to "Coins" two entries before it is defined.
// Resolving names while objects are still being built would fail with an unknown name.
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
  // Children and inactive objects count too: Ads, Menu, Panel, Coins and Hidden make five.
  EXPECT_EQ(r.objectCount, 5u);
  world.engine.RunFrame();
  SceneObject* coins = world.Find("Coins");
  ASSERT_NE(coins, nullptr);
  // The "?" from the file has been replaced by the stored price, which needs the reference to be
  // in place by the time Start runs.
  EXPECT_EQ(coins->GetComponent<Text>()->text, "3000");
  // Panel at (1, 2, 3) plus the local (1, 0, 0) gives (2, 2, 3).
  EXPECT_EQ(coins->GetTransform().Position(), Vec3(2, 2, 3));  // local to its parent
  SceneObject* hidden = world.FindAny("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->ActiveSelf());
  EXPECT_EQ(hidden->Tag(), "Marker");
  EXPECT_EQ(hidden->Layer(), 9);
  EXPECT_TRUE(world.log.errors().empty()) << world.log.errors().front();
}

// One click runs two calls. The first wakes an inactive target, so references must reach inactive
// objects as well; the second turns off the very object whose button is being clicked.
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

// One row of the refusal table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct Refusal {
  const char* name;
  const char* text;
  const char* expected;  // the whole message, file and field included
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SceneLoaderTest.
class SceneLoaderRefusalTest : public SceneLoaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SceneLoaderRefusalTest, NamesTheFileTheFieldAndTheReasonAndLeavesNothingBehind) {
  const Refusal& c = GetParam();
  auto r = Load(c.text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, c.expected);
  // The scene is counted after a frame has run, so the check covers what the refused load leaves
  // in a running engine.
  world.engine.RunFrame();
  EXPECT_EQ(world.engine.GetScene().ObjectCount(), 0u) << "a refused file must leave no objects";
  // Many rows put a GameController in the refused object, so one that outlived its load would show
  // up here.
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

// Covers three ends of an include: a name used across files, an error inside the included file,
// and a file that is not there.
TEST_F(SceneLoaderTest, IncludedFilesShareNamesAndAreNamedInTheirOwnErrors) {
  {
    // The unnamed stream closes at the end of its statement, so the file is complete on disk
    // before Load reads it.
    std::ofstream(assets / "part.json") << R"({"objects": [{"name": "Target"}]})";
    std::ofstream(assets / "broken.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
  }
  // "Target" exists only in part.json, yet Player finds it, so names are looked up over the
  // including and included files together.
  auto ok = Load(R"({"include": ["part.json"], "objects": [
      {"name": "A", "components": [{"type": "GameController", "Player": "Target"}]}]})");
  ASSERT_TRUE(ok.ok()) << ok.error;
  // The fault lies in the included file, so the message starts with "broken.json" and not with
  // "t.json".
  auto bad = Load(R"({"include": ["broken.json"]})");
  EXPECT_EQ(bad.error, "broken.json: objects[0] 'X'.components[0].type: unknown component 'Nope'");
  // A file that cannot be read has no fields to point at, so the message names the include entry
  // in the file that asked for it.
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

// A load that leaves files out (the levels not played): their objects are named, never made.
class LeftOutTest : public SceneLoaderTest {
 protected:
  void SetUp() override {
    std::ofstream(assets / "lvA.json") << R"({"objects": [{"name": "LvA", "children": [{"name": "SpA"}]}]})";
    std::ofstream(assets / "lvB.json") << R"({"comment": "far", "objects": [
        {"name": "LvB", "active": false, "children": [{"name": "SpB", "components": [{"type": "Nope"}]}]}]})";
  }
  content::LoadResult LoadLeaving(const std::string& text, const std::string& leftOut) {
    content::LoadScope scope;
    scope.leaveOut = [leftOut](const std::string& include) { return include == leftOut; };
    return LoadSceneText(world.engine.GetScene(), text, "t.json", assets.path(), {}, scope);
  }
  static std::string Controller(const std::string& fields) {
    return R"({"include": ["lvA.json", "lvB.json"], "objects": [{"name": "GC", "components": [{"type": "GameController", )" +
           fields + "}]}]}";
  }
};

TEST_F(LeftOutTest, ListsGetEmptyEntriesAndNothingOfTheFileIsMade) {
  auto r = LoadLeaving(Controller(R"("Levels": ["LvA", "LvB"], "Spawn": ["SpA", "SpB"])"), "lvB.json");
  ASSERT_TRUE(r.ok()) << r.error;  // lvB's unknown component is never looked at
  EXPECT_EQ(r.objectCount, 3u);
  EXPECT_EQ(r.leftOutObjects, 2u);
  world.engine.RunFrame();
  auto* gc = world.engine.GetScene().FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(gc->Levels.size(), 2u);
  EXPECT_EQ(gc->Levels[0].Get(), world.FindAny("LvA"));
  EXPECT_EQ(gc->Spawn[0].Get(), world.FindAny("SpA"));
  EXPECT_EQ(gc->Levels[1].Get(), nullptr);
  EXPECT_EQ(gc->Spawn[1].Get(), nullptr);
  EXPECT_EQ(world.FindAny("LvB"), nullptr);
  EXPECT_EQ(world.FindAny("SpB"), nullptr);
  // Built, the same file is refused for what it holds.
  auto built = Load(Controller(R"("Levels": ["LvA", "LvB"])"));
  EXPECT_EQ(built.error, "lvB.json: objects[0] 'LvB'.children[0] 'SpB'.components[0].type: unknown component 'Nope'");
}

TEST_F(LeftOutTest, OtherReferencesIntoTheFileAndSharedNamesAreRefused) {
  auto single = LoadLeaving(Controller(R"("Player": "SpB")"), "lvB.json");
  EXPECT_EQ(
      single.error,
      "t.json: objects[0] 'GC'.components[0] GameController.Player: object 'SpB' is in a file this load leaves out");
  std::ofstream(assets / "lvA.json") << R"({"objects": [{"name": "LvA", "children": [{"name": "SpB"}]}]})";
  auto shared = LoadLeaving(Controller(R"("Levels": ["SpB"])"), "lvB.json");
  EXPECT_EQ(shared.error,
            "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: more than one object is named 'SpB'");
  auto typo = LoadLeaving(Controller(R"("Levels": ["LvC"])"), "lvB.json");
  EXPECT_EQ(typo.error, "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'LvC'");
  world.engine.RunFrame();
  EXPECT_EQ(world.engine.GetScene().ObjectCount(), 0u);
}

// A left-out file is read in one pass, without its tree, unless it includes others. Both ways
// must see the same names and refuse the same files: each text is loaded both ways.
struct LeftOutCase {
  const char* name;
  const char* text;
  const char* probe;     // a name the controller's list asks for
  const char* expected;  // "" when the load succeeds
};

class LeftOutScanTest : public LeftOutTest, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutScanTest, ScanAndTreeAgree) {
  const LeftOutCase& c = GetParam();
  const std::string text = c.text;
  const std::string load = Controller(std::string(R"("Levels": [")") + c.probe + "\"]");
  std::ofstream(assets / "lvB.json", std::ios::trunc) << text;
  auto scanned = LoadLeaving(load, "lvB.json");
  // The same file with an (empty) include list goes the tree's way.
  std::string withInclude = text;
  if (const auto brace = withInclude.find('{'); brace != std::string::npos && text.rfind("{\"objects\"", 0) == 0)
    withInclude.insert(brace + 1, R"("include": [], )");
  std::ofstream(assets / "lvB.json", std::ios::trunc) << withInclude;
  auto tree = LoadLeaving(load, "lvB.json");
  EXPECT_EQ(scanned.error, c.expected);
  if (withInclude != text) {
    EXPECT_EQ(tree.error, scanned.error);
    EXPECT_EQ(tree.leftOutObjects, scanned.leftOutObjects);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOutScanTest,
    ::testing::Values(
        LeftOutCase{"Nested",
                    R"({"objects": [{"name": "A", "children": [{"name": "B", "children": [{"name": "C"}]}]}]})", "C",
                    ""},
        LeftOutCase{"LastNameCounts", R"({"objects": [{"name": "Old", "tag": "x", "name": "New"}]})", "New", ""},
        LeftOutCase{"EarlierNameIsGone", R"({"objects": [{"name": "Old", "tag": "x", "name": "New"}]})", "Old",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Old'"},
        LeftOutCase{"LastNameNoText", R"({"objects": [{"name": "Old", "name": 5}]})", "Old",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Old'"},
        LeftOutCase{"NameThatIsNoText", R"({"objects": [{"name": {"name": "Inner"}}]})", "Inner",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Inner'"},
        LeftOutCase{"LastChildrenCount", R"({"objects": [{"name": "P", "children": [{"name": "K1"}], "children": 3}]})",
                    "K1", "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'K1'"},
        LeftOutCase{"LastObjectsCount", R"({"objects": [{"name": "Gone"}], "objects": [{"name": "Kept"}]})", "Gone",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Gone'"},
        LeftOutCase{"LastObjectsNoList", R"({"objects": [{"name": "Gone"}], "objects": 5})", "Gone",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Gone'"},
        LeftOutCase{"NamesInsideComponentsAreNoObjects",
                    R"({"objects": [{"name": "P", "components": [{"type": "T", "children": [{"name": "Fake"}]}]}]})",
                    "Fake", "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Fake'"},
        LeftOutCase{"NoObjectsList", R"({"objects": {"name": "Odd"}})", "Odd",
                    "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Odd'"},
        LeftOutCase{"NotJson", "{\"objects\": [", "LvA", "lvB.json: (file): not valid JSON"},
        LeftOutCase{"TrailingText", R"({"objects": []} x)", "LvA", "lvB.json: (file): not valid JSON"},
        LeftOutCase{"LoneSurrogate", R"({"objects": [{"name": "\ud800"}]})", "LvA", "lvB.json: (file): not valid JSON"},
        LeftOutCase{"NotAnObject", R"([{"name": "A"}])", "LvA",
                    "lvB.json: (file): expected an object with \"objects\""},
        LeftOutCase{"FirstUnknownFieldInKeyOrder", R"({"objects": [], "zeta": 1, "alpha": 2})", "LvA",
                    "lvB.json: alpha: unknown field"}),
    [](const auto& info) { return std::string(info.param.name); });

// Parsed files are kept between loads, and used only while the text is the same.
TEST_F(LeftOutTest, AChangedFileIsReadAgainBuiltOrLeftOut) {
  for (const bool leaveOut : {false, true}) {
    SCOPED_TRACE(leaveOut ? "left out" : "built");
    auto load = [&](const std::string& text) {
      return leaveOut ? LoadLeaving(text, "part.json")
                      : LoadSceneText(world.engine.GetScene(), text, "t.json", assets.path());
    };
    const std::string text = R"({"include": ["part.json"], "objects": [{"name": "GC", "components": [
        {"type": "GameController", "Levels": ["Mark1"]}]}]})";
    std::ofstream(assets / "part.json", std::ios::trunc) << R"({"objects": [{"name": "Mark1"}]})";
    EXPECT_TRUE(load(text).ok());
    EXPECT_TRUE(load(text).ok());
    // Same length, another name: the old one is gone.
    std::ofstream(assets / "part.json", std::ios::trunc) << R"({"objects": [{"name": "Mark2"}]})";
    EXPECT_EQ(load(text).error,
              "t.json: objects[0] 'GC'.components[0] GameController.Levels[0]: no object named 'Mark1'");
    std::ofstream(assets / "part.json", std::ios::trunc) << R"({"objects": [{"name": "Mark1"})";
    EXPECT_EQ(load(text).error, "part.json: (file): not valid JSON");
    std::ofstream(assets / "part.json", std::ios::trunc) << R"({"objects": [{"name": "Mark1"}]})";
    EXPECT_TRUE(load(text).ok());
    world.engine.RunFrame();
  }
}

}  // namespace
}  // namespace vigil::test
