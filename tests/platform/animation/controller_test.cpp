// Controller data: the name hash, loading, and the errors a bad controller file is met with.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// Feeds JSON to AnimatorController and compares what comes back: either the loaded definition,
// member by member, or a null pointer together with the exact log text. Parameters and states are
// looked up by hashed name, so the hash is pinned first and the later lookups build on it. A
// LogCapture is set up before the load it watches, because the captured errors are half of the
// result. Doc wraps a fragment in an otherwise valid controller, which leaves one fault per
// document. Cases that need a real path work in a temporary directory.
TEST(AnimatorHashTest, IsFnv1aOfTheExactBytes) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  };
  // Published FNV-1a 32-bit test vectors.
  const Case cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
  // The cast compares bit patterns. All three expected values have the top bit set, so a signed
  // result would come out negative and not match the unsigned constants.
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(Animator::StringToHash(c.name)), c.hash) << c.name;
  // The hash neither folds case nor skips punctuation, so game code has to spell a name exactly as
  // the controller file does.
  EXPECT_NE(Animator::StringToHash("MoveSet_ID"), Animator::StringToHash("MoveSetID"));
  EXPECT_NE(Animator::StringToHash("IsGrounded"), Animator::StringToHash("isGrounded"));
  // Checked by the compiler, so a difference between the member and the free function stops the
  // build instead of failing a run.
  static_assert(Animator::StringToHash("Idle") == AnimatorStringToHash("Idle"), "usable at compile time");
}

TEST(AnimatorControllerTest, LoadsEveryFieldOfAGoodController) {
  LogCapture log;
  // Several values are placed to expose a mix-up: the default state is the second one listed, and
  // the events are written out of time order.
  auto c = AnimatorController::LoadFromJson(R"({
    "name": "Good",
    "parameters": [ {"name": "Rate", "type": "Float", "default": 1.5}, {"name": "Mode", "type": "Int", "default": 3},
                    {"name": "On", "type": "Bool", "default": true}, {"name": "Go", "type": "Trigger"} ],
    "rig": "Standard",
    "layers": [ {"name": "L", "weight": 0.5, "defaultState": "B", "states": [
      {"name": "A", "length": 2, "loop": true},
      {"name": "B", "tag": "T", "length": 0.5, "speed": 2, "speedParameter": "Rate",
       "rootMotion": {"velocity": [0, 0, 2], "velocityCurve": [[0, 1], [1, 0]], "angularVelocity": [0, 90, 0]},
       "events": [ {"time": 0.8, "function": "Late"}, {"time": 0.2, "function": "Early", "float": 2.5, "int": 7, "string": "s"} ],
       "transitions": [ {"to": "A", "conditions": [ {"parameter": "Mode", "mode": "Equals", "threshold": 2} ],
                         "hasExitTime": true, "exitTime": 0.5, "duration": 0.3, "fixedDuration": false, "offset": 0.25} ] } ],
      "anyStateTransitions": [ {"to": "A", "conditions": [ {"parameter": "Go", "mode": "If"} ], "canTransitionToSelf": true} ] } ]
  })",
                                            "good");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(c->Name(), "Good");
  ASSERT_EQ(c->Parameters().size(), 4u);
  EXPECT_EQ(c->Parameters()[0].defaultFloat, 1.5f);
  EXPECT_EQ(c->Parameters()[1].defaultInt, 3);
  EXPECT_TRUE(c->Parameters()[2].defaultBool);
  EXPECT_EQ(c->Parameters()[3].type, AnimatorParameterType::Trigger);
  // The result is the position in the file's parameter list. "On" is the third entry, hence 2, and
  // an unknown hash gives -1 rather than an error.
  EXPECT_EQ(c->FindParameter(Animator::StringToHash("On")), 2);
  EXPECT_EQ(c->FindParameter(Animator::StringToHash("Off")), -1);
  // A string in "rig" picks a built-in skeleton, while the refusal cases further down pass an
  // array of bones instead. Just the bone count is compared here.
  ASSERT_TRUE(c->Rig().has_value());
  EXPECT_EQ(c->Rig()->bones.size(), HumanoidRig::Standard().bones.size());

  const AnimatorLayerDef& layer = c->Layers()[0];
  EXPECT_EQ(layer.defaultWeight, 0.5f);
  // State names are resolved to indices while loading: "B" is the second state, so 1.
  EXPECT_EQ(layer.defaultState, 1);
  const AnimatorStateDef& b = layer.states[1];
  // The full path is the layer name, a dot and the state name, hashed as one string.
  EXPECT_EQ(b.fullPathHash, Animator::StringToHash("L.B"));
  EXPECT_EQ(b.tagHash, Animator::StringToHash("T"));
  // This is an index into the parameter list. "Rate" comes first, so 0 is a real reference here
  // and must not be read as "no parameter".
  EXPECT_EQ(b.speedParameter, 0);
  EXPECT_EQ(b.rootMotion.velocity, Vec3(0, 0, 2));
  // The keys (0, 1) and (1, 0) fall from 1 to 0, which gives 0.5 halfway.
  EXPECT_FLOAT_EQ(b.rootMotion.velocityCurve.Evaluate(0.5f), 0.5f);
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].function, "Early");  // sorted by time
  // The payload has to move with its event when the list is sorted: "Early" was written second,
  // and it alone carries the int 7 and the string.
  EXPECT_EQ(b.events[0].intParameter, 7);
  EXPECT_EQ(b.events[0].stringParameter, "s");
  ASSERT_EQ(b.transitions.size(), 1u);
  const AnimatorTransitionDef& t = b.transitions[0];
  EXPECT_EQ(t.destination, 0);
  EXPECT_TRUE(t.hasExitTime);
  EXPECT_FALSE(t.hasFixedDuration);
  EXPECT_EQ(t.offset, 0.25f);
  EXPECT_EQ(t.conditions[0].mode, AnimatorConditionMode::Equals);
  EXPECT_TRUE(layer.anyStateTransitions[0].canTransitionToSelf);
  // FindState takes the hash of the short name or of the layer-qualified one, and both forms lead
  // to an index within the given layer.
  EXPECT_EQ(c->FindState(0, Animator::StringToHash("B")), 1);
  EXPECT_EQ(c->FindState(0, Animator::StringToHash("L.A")), 0);
}

// One layer "L" with state "A" and whatever the case adds; parameters On (Bool), Mode (Int).
std::string Doc(const std::string& states, const std::string& layerExtra = "", const std::string& top = "") {
  // The pieces are pasted in as they are, so a non-empty top or layerExtra must end with its own
  // comma. states is the inside of the array: one or more objects, separated by commas, without
  // the brackets.
  return R"({"parameters": [{"name": "On", "type": "Bool"}, {"name": "Mode", "type": "Int"}],)" + top +
         R"("layers": [{"name": "L", )" + layerExtra + R"("states": [)" + states + "]}]}";
}
// A condition that is valid in every Doc controller, so a transition using it can fail just for
// its destination.
const std::string kGo = R"("conditions": [{"parameter": "On", "mode": "If"}])";

TEST(AnimatorControllerTest, BadControllersAreRefusedWithOneClearErrorLine) {
  struct Case {
    std::string json;
    std::string error;  // after "Animator controller 'test': "
  };
  // Messages walk inward from layer to state to transition to condition. The misspelt 'lenght' is
  // deliberate, and its error names the state by index 0 instead of by name. The "Head" case uses
  // a parent that is absent from the list, which counts as not listed before it.
  const Case cases[] = {
      {Doc(R"({"name": "A", "transitions": [{"to": "Nope", )" + kGo + "}]}"),
       "layer 'L', state 'A': transition to unknown state 'Nope'"},
      {Doc(R"({"name": "A"})", R"("anyStateTransitions": [{"to": "Z", )" + kGo + "}], "),
       "layer 'L', any state: transition to unknown state 'Z'"},
      {Doc(R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Off", "mode": "If"}]}]})"),
       "layer 'L', state 'A', transition to 'A': condition on unknown parameter 'Off'"},
      {Doc(R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "On", "mode": "Greater"}]}]})"),
       "layer 'L', state 'A', transition to 'A', condition on 'On': mode 'Greater' does not suit its parameter type"},
      {Doc(R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Mode", "mode": "Above"}]}]})"),
       "layer 'L', state 'A', transition to 'A', condition on 'Mode': unknown mode 'Above'"},
      {Doc(R"({"name": "A", "transitions": [{"to": "A"}]})"),
       "layer 'L', state 'A', transition to 'A': needs a condition or an exit time"},
      {Doc(R"({"name": "A"}, {"name": "A"})"), "layer 'L', state 'A': defined twice"},
      {Doc(R"({"name": "A", "length": 0})"), "layer 'L', state 'A': 'length' must be more than 0 seconds"},
      {Doc(R"({"name": "A", "length": "1"})"), "layer 'L', state 'A': 'length' must be a number"},
      {Doc(R"({"name": "A", "lenght": 1})"), "layer 'L', state 0: unknown member 'lenght'"},
      {Doc(R"({"name": "A"})", R"("defaultState": "B", )"), "layer 'L': unknown default state 'B'"},
      {Doc(R"({"name": "A", "events": [{"time": 1.5, "function": "Hit"}]})"),
       "layer 'L', state 'A', event 'Hit': 'time' must be between 0 and 1"},
      {Doc(R"({"name": "A", "speedParameter": "Mode"})"),
       "layer 'L', state 'A': speed parameter 'Mode' must be a Float"},
      {Doc(R"({"name": "A", "rootMotion": {"velocity": [0, 1]}})"),
       "layer 'L', state 'A', rootMotion: 'velocity' must be [x, y, z]"},
      {Doc(R"({"name": "A"})", "", R"("rig": [{"bone": "Tail"}], )"), "rig bone 'Tail': not a humanoid bone"},
      {Doc(R"({"name": "A"})", "", R"("rig": [{"bone": "Head", "parent": "Neck"}], )"),
       "rig bone 'Head': parent 'Neck' must be listed before it"},
      {R"({"parameters": [{"name": "X", "type": "Double"}], "layers": []})",
       "parameter 'X': unknown type 'Double' (Float, Int, Bool or Trigger)"},
      {R"({"parameters": [{"name": "X", "type": "Int"}, {"name": "X", "type": "Bool"}], "layers": []})",
       "parameter 'X': defined twice"},
      {R"({"layers": []})", "a controller needs at least one layer"},
      {R"({"layers": [{"name": "L", "states": []}]})", "layer 'L': a layer needs at least one state"},
      {R"([1, 2])", "expected an object"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps errors of earlier cases out of the comparison.
    LogCapture log;
    EXPECT_EQ(AnimatorController::LoadFromJson(c.json, "test"), nullptr) << c.error;
    // Comparing the whole list checks the text and the count together, so a second, follow-on
    // error would fail the case too.
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Animator controller 'test': " + c.error}) << c.json;
  }
}

TEST(AnimatorControllerTest, MalformedJsonNamesTheSourceAndWhere) {
  LogCapture log;
  // The doubled comma after "L" is the syntax error.
  EXPECT_EQ(AnimatorController::LoadFromJson(R"({"layers": [ {"name": "L",, } ]})", "broken.json"), nullptr);
  ASSERT_EQ(log.errors().size(), 1u);
  // rfind with position 0 can match just at the start, so a result of 0 means the message begins
  // with this text. The parser's own wording after it is left open.
  EXPECT_EQ(log.errors()[0].rfind("Animator controller 'broken.json': bad JSON: ", 0), 0u) << log.errors()[0];
  EXPECT_NE(log.errors()[0].find("line 1"), std::string::npos) << log.errors()[0];
}

TEST(AnimatorControllerTest, AnErrorInALaterLayerLoadsNothing) {
  // The first layer is fine; the second refers to a state it lacks. No partial controller.
  test::TempDir dir;
  const auto path = dir / "two.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadFile opens it. The transition has an exit time, so its lack of conditions is
  // no second fault.
  std::ofstream(path) << R"({"layers": [ {"name": "A", "states": [{"name": "S"}]},
      {"name": "B", "states": [{"name": "S", "transitions": [{"to": "Gone", "hasExitTime": true}]}]} ]})";
  LogCapture log;
  EXPECT_EQ(AnimatorController::LoadFile(path), nullptr);
  // LoadFile uses the path as the source name, where LoadFromJson takes it as an argument.
  EXPECT_EQ(log.errors(), std::vector<std::string>{"Animator controller '" + path.string() +
                                                   "': layer 'B', state 'S': transition to unknown state 'Gone'"});
}

TEST(AnimatorControllerTest, MissingFilesAndUnsafeAssetNamesAreErrors) {
  test::TempDir dir;
  LogCapture log;
  EXPECT_EQ(AnimatorController::LoadFile(dir / "none.json"), nullptr);
  // This name and the empty one are refused for what they are: their message differs from the one
  // for a file that can't be opened.
  EXPECT_EQ(AnimatorController::LoadAsset("../secrets", dir.path()), nullptr);
  EXPECT_EQ(AnimatorController::LoadAsset("", dir.path()), nullptr);
  // The errors must appear in call order. The extra parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{
                              "Animator controller '" + (dir / "none.json").string() + "' couldn't be opened",
                              "Animator controller name '../secrets' is not a plain asset name",
                              "Animator controller name '' is not a plain asset name",
                          }));
}

}  // namespace
}  // namespace vigil
