// The scene loader's limits: a file just past one is refused with a message naming it, a file
// at it loads. A file that includes itself must end in that message, not in the stack running
// out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "content/scene_loader.h"
#include "platform/core/core.h"
#include "support/test_support.h"

namespace vigil::test {
namespace {

using content::LoadLimits;

class SceneLoaderLimitsTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) { std::ofstream(assets / name) << text; }
  content::LoadResult Load(const std::string& text, const LoadLimits& limits = {}) {
    content::LoadResult r = content::LoadSceneText(engine.GetScene(), text, "t.json", assets.path(), limits);
    engine.RunFrame();  // a refused file's objects go at the end of the frame
    return r;
  }
  std::size_t Objects() { return engine.GetScene().ObjectCount(); }

  TempDir assets;
  Engine engine;
};

TEST_F(SceneLoaderLimitsTest, FilesThatIncludeEachOtherInACircleAreRefused) {
  Write("self.json", R"({"include": ["self.json"], "objects": [{"name": "A"}]})");
  Write("ping.json", R"({"include": ["pong.json"], "objects": [{"name": "B"}]})");
  Write("pong.json", R"({"include": ["ping.json"]})");
  EXPECT_EQ(Load(R"({"include": ["self.json"]})").error, "self.json: include: files include each other too deeply");
  EXPECT_EQ(Objects(), 0u);
  const std::string circle = Load(R"({"include": ["ping.json"]})").error;
  EXPECT_TRUE(circle == "ping.json: include: files include each other too deeply" ||
              circle == "pong.json: include: files include each other too deeply")
      << circle;
  EXPECT_EQ(Objects(), 0u);
}

struct LimitCase {
  const char* name;
  LoadLimits limits;
  std::string text;
  const char* expected;  // the whole message; "" when the file loads
  std::size_t objects;   // made by a file that loads
  int chain = 0;         // files c1.json .. c<chain>.json, each including the next
};

const char* const kChainRoot = R"({"include": ["c1.json"], "objects": [{"name": "c0"}]})";

LoadLimits With(void (*set)(LoadLimits&)) {
  LoadLimits l;
  set(l);
  return l;
}

class SceneLoaderLimitTableTest : public SceneLoaderLimitsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SceneLoaderLimitTableTest, RefusesJustPastTheLimitAndLoadsAtIt) {
  const LimitCase& c = GetParam();
  for (int i = 1; i <= c.chain; ++i) {
    const std::string next = i < c.chain ? R"("include": ["c)" + std::to_string(i + 1) + R"(.json"], )" : "";
    Write("c" + std::to_string(i) + ".json", "{" + next + R"("objects": [{"name": "c)" + std::to_string(i) + "\"}]}");
  }
  const content::LoadResult r = Load(c.text, c.limits);
  EXPECT_EQ(r.error, c.expected);
  EXPECT_EQ(Objects(), c.expected[0] ? 0u : c.objects) << "a refused file must leave no objects";
}

const LoadLimits kIncludes2 = With([](LoadLimits& l) { l.maxIncludeDepth = 2; });
const LoadLimits kObjects3 = With([](LoadLimits& l) { l.maxObjects = 3; });
const LoadLimits kDepth1 = With([](LoadLimits& l) { l.maxDepth = 1; });
const LoadLimits kBytes40 = With([](LoadLimits& l) { l.maxFileBytes = 40; });

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderLimitTableTest,
    ::testing::Values(
        LimitCase{"IncludesAtTheLimit", kIncludes2, kChainRoot, "", 3, 2},
        LimitCase{"IncludesPastTheLimit", kIncludes2, kChainRoot,
                  "c2.json: include: files include each other too deeply", 0, 3},
        LimitCase{"ObjectsAtTheLimit", kObjects3,
                  R"({"objects": [{"name": "A", "children": [{"name": "B"}]}, {"name": "C"}]})", "", 3},
        LimitCase{"ObjectsPastTheLimit", kObjects3,
                  R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "C"}]}, {"name": "D"}]})",
                  "t.json: objects[1]: more than 3 objects", 0},
        LimitCase{"NestingAtTheLimit", kDepth1, R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})", "", 2},
        LimitCase{"NestingPastTheLimit", kDepth1,
                  R"({"objects": [{"name": "A", "children": [{"name": "B", "children": [{"name": "C"}]}]}]})",
                  "t.json: objects[0] 'A'.children[0] 'B'.children[0]: objects nest too deeply", 0},
        // Exactly 40 bytes, then 41.
        LimitCase{"FileAtTheLimit", kBytes40, R"({"objects": [{"name": "ABCDEFGHIJKLM"}]})", "", 1},
        LimitCase{"FilePastTheLimit", kBytes40, R"({"objects": [{"name": "ABCDEFGHIJKLMN"}]})",
                  "t.json: (file): larger than 40 bytes", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vigil::test
