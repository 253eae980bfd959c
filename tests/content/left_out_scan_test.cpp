// The one-pass reading of a left-out scene file against the tree the JSON library parses:
// for the game's own files, a table of edge cases and many damaged copies of a small file,
// both must agree on validity, shape, the first unknown field and every object name.
#include "content/left_out_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "content/game_scenes.h"

namespace vigil::test {
namespace {

using content::LeftOutScan;
using Json = nlohmann::json;
using Outcome = LeftOutScan::Outcome;

// What the loader makes of a file's tree.
LeftOutScan FromTree(const std::string& text) {
  LeftOutScan r;
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return r;
  if (!j.is_object()) {
    r.outcome = Outcome::kNotObject;
    return r;
  }
  for (const auto& [key, value] : j.items())
    if (key != "objects" && key != "include" && key != "comment") {
      r.outcome = Outcome::kUnknownKey;
      r.unknownKey = key;
      return r;
    }
  if (j.contains("include")) {
    r.outcome = Outcome::kIncludes;
    return r;
  }
  r.outcome = Outcome::kNames;
  if (!j.contains("objects") || !j["objects"].is_array()) return r;
  std::vector<const Json*> todo;
  for (const Json& o : j["objects"]) todo.push_back(&o);
  while (!todo.empty()) {
    const Json& o = *todo.back();
    todo.pop_back();
    if (!o.is_object()) continue;
    ++r.objects;
    if (auto it = o.find("name"); it != o.end() && it->is_string()) r.names.push_back(it->get<std::string>());
    if (auto it = o.find("children"); it != o.end() && it->is_array())
      for (const Json& k : *it) todo.push_back(&k);
  }
  return r;
}

// Empty when both agree, else what differs.
std::string Disagreement(const std::string& text) {
  LeftOutScan scan = content::ScanLeftOutFile(text);
  LeftOutScan tree = FromTree(text);
  std::sort(scan.names.begin(), scan.names.end());
  std::sort(tree.names.begin(), tree.names.end());
  std::ostringstream why;
  if (scan.outcome != tree.outcome)
    why << "outcome " << static_cast<int>(scan.outcome) << " against the tree's " << static_cast<int>(tree.outcome);
  else if (scan.unknownKey != tree.unknownKey)
    why << "unknown field '" << scan.unknownKey << "' against '" << tree.unknownKey << "'";
  else if (scan.objects != tree.objects) why << scan.objects << " objects against " << tree.objects;
  else if (scan.names != tree.names) why << "other names";
  return why.str();
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

TEST(LeftOutScanTest, AgreesWithTheTreeOnTheGamesFiles) {
  const auto assets = content::AssetsDir();
  int levels = 0;
  for (const char* rel : {"levels/level0.json", "levels/level1.json", "levels/level2.json", "levels/level3.json",
                          "levels/level4.json", "scenes/GamePlay.json", "scenes/MainMenu.json"}) {
    std::ifstream in(assets / rel, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    ASSERT_FALSE(text.empty()) << rel;
    EXPECT_EQ(Disagreement(text), "") << rel;
    const LeftOutScan scan = content::ScanLeftOutFile(text);
    if (std::string(rel).rfind("levels/", 0) == 0) {
      EXPECT_EQ(scan.outcome, Outcome::kNames) << rel;
      EXPECT_GT(scan.objects, 100u) << rel;
      EXPECT_EQ(scan.names.size(), scan.objects) << rel;
      ++levels;
    }
  }
  EXPECT_EQ(levels, 5);
}

TEST(LeftOutScanTest, AgreesWithTheTreeOnEdgeCases) {
  using namespace std::string_literals;
  const std::vector<std::string> cases = {
      // shape
      R"({"objects": [{"name": "A"}]})", "[]", "5", R"("text")", "null", "{}", R"({"objects": 5})",
      R"({"objects": [1, "x", null, {"name": "A"}]})", R"({"include": [], "objects": []})",
      R"({"zeta": 1, "alpha": 2, "objects": []})", R"({"objects": [], "include": 3, "beta": 0})",
      R"({"objects": [{"name": "A", "name": "B"}]})", R"({"objects": [{"name": "A", "name": 1}]})",
      R"({"objects": [{"children": [{"name": "K"}], "children": {"name": "L"}}]})",
      R"({"objects": [{"name": "Gone"}], "objects": [{"name": "Kept"}]})",
      R"({"objects": [{"name": "P", "components": [{"children": [{"name": "Fake"}]}]}]})",
      R"({"objects": [{"n\u0061me": "Esc\u00e9\ud83d\ude00", "childre\u006e": [{"name": "K\/"}]}]})",
      R"({"obj\u0065cts": [{"name": "A"}]})",
      // the text around it
      "\xEF\xBB\xBF{\"objects\": []}", "\xEF\xBB{\"objects\": []}", "\xEF{}", "{\"objects\": []}\0garbage"s,
      "{\"objects\": [\0]}"s, "\0"s, "", "   ", " \t\r\n{} \t\r\n", "{} {}", "{}x", "\x0b{}",
      // numbers
      R"({"objects": [{"name": "A", "v": 1e400}]})", R"({"objects": [{"v": -1e400}]})", R"({"v": 1e-400})",
      R"({"objects": [], "v": 0})", R"([1.7976931348623157e308])", R"([1.7976931348623159e308])",
      R"([-1.7976931348623159e308])", R"([0.00000000000000000001e328])", R"([1000000000000000000000e288])",
      R"([0e99999999999999999999])", R"([1e99999999999999999999])", R"([1e-99999999999999999999])",
      R"([99999999999999999999])", R"([-0])", R"([01])", R"([1.])", R"([.5])", R"([-])", R"([1e])", R"([1e+])",
      R"([+1])", R"([1E5, 2e-3, -0.0e+0])", R"([0x10])", R"([1.5e3.2])", R"([--1])", R"([Infinity])", R"([NaN])",
      // strings
      R"(["\"\\\/\b\f\n\r\t"])", R"(["\x"])", R"(["\u12"])", R"(["\u12g4"])", R"(["\uD800"])", R"(["\uDC00"])",
      R"(["\uD800\u0041"])", R"(["\uD800\uDBFF"])", R"(["\uDBFF\uDFFF"])", R"(["\u0000"])", "[\"a\tb\"]", "[\"a\x7f\"]",
      "[\"\xC0\x80\"]", "[\"\xC2\x80\"]", "[\"\xDF\xBF\"]", "[\"\xE0\x80\x80\"]", "[\"\xE0\xA0\x80\"]",
      "[\"\xED\x9F\xBF\"]", "[\"\xED\xA0\x80\"]", "[\"\xEF\xBF\xBF\"]", "[\"\xF0\x8F\xBF\xBF\"]",
      "[\"\xF0\x90\x80\x80\"]", "[\"\xF4\x8F\xBF\xBF\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xF5\x80\x80\x80\"]",
      "[\"\x80\"]", "[\"\xC3\"]", "[\"\xC3", "[\"\xE2\x82\"]", "[\"abc", "[\"abc\\", "[\"\\u00",
      // literals and structure
      "[true, false, null]", "[tru]", "[nul]", "[True]", "[1,]", "[,1]", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{\"a\":1,}",
      "{,}", "{1: 2}", "{'a': 1}", "[[[[]]]]", "[[[[]]]", "{\"a\": [}]", "[}", "{]"};
  for (const std::string& text : cases) EXPECT_EQ(Disagreement(text), "") << Printable(text);
}

// Damaged copies of a small file: bytes changed, added, removed or the end cut off, with the
// bytes that matter most to a JSON reader. Seeded, so every run sees the same copies.
TEST(LeftOutScanTest, AgreesWithTheTreeOnDamagedFiles) {
  const std::string base =
      "{\"comment\": \"x\", \"objects\": [{\"name\": \"A\\u00e9\", \"position\": [1.5, -2e3, 0], \"children\": "
      "[{\"name\": \"B\", \"active\": false, \"components\": [{\"type\": \"T\", \"v\": 12, \"s\": \"q\\\"r\"}]}]}, "
      "{\"name\": \"C\xC3\xA9\", \"children\": [], \"tag\": null}]}";
  ASSERT_EQ(Disagreement(base), "");
  using namespace std::string_literals;
  const std::string alphabet = "{}[]\",:\\/ \t\n0123456789.eE+-tfnulruax\x7f"s +
                               "\0\x01\x1f\xC3\xA9\xED\xA0\xF0\x9F\xF4\x90\xEF\xBB\xBF\x80\xFF"s;
  std::mt19937 rng(20270101);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int valid = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(pick(3));
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = pick(text.size());
      switch (pick(4)) {
        case 0:
          text[at] = alphabet[pick(alphabet.size())];
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), alphabet[pick(alphabet.size())]);
          break;
        case 2:
          text.erase(at, 1 + pick(3));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    const std::string why = Disagreement(text);
    ASSERT_EQ(why, "") << Printable(text);
    valid += content::ScanLeftOutFile(text).outcome != Outcome::kNotJson;
  }
  // Both kinds are seen often: the copies test more than the refusal.
  EXPECT_GT(valid, 300);
  EXPECT_LT(valid, 5700);
}

}  // namespace
}  // namespace vigil::test
