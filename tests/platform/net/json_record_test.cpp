#include "platform/net/json_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vigil {
namespace {

// Shaped like the cross-promotion list the game downloads.
struct PromoGame {
  // A marker rather than an empty string, so a member that was never written can be told from one
  // filled with empty text.
  std::string Name = "unset";
  std::string GameLink = "unset";
  std::string ImageURL = "unset";
  void Fields(JsonFields& f) {
    f.Field("Name", Name);
    f.Field("GameLink", GameLink);
    f.Field("ImageURL", ImageURL);
  }
};

// The element type has its own Fields, so reading this list exercises a record inside a vector
// inside a record.
struct PromoList {
  std::vector<PromoGame> allGames;
  void Fields(JsonFields& f) { f.Field("allGames", allGames); }
};

// One member for each supported scalar kind, plus a flat and a nested list. The defaults differ
// from what the inputs supply, so a value that was not written shows up.
struct Numbers {
  bool flag = false;
  int count = -1;
  std::int64_t big = -1;
  float ratio = -1.0f;
  double precise = -1.0;
  // Starts non-empty so that a failed read which cleared or partly filled the list would be
  // noticed.
  std::vector<int> list{9};
  std::vector<std::vector<std::string>> grid;
  void Fields(JsonFields& f) {
    f.Field("flag", flag);
    f.Field("count", count);
    f.Field("big", big);
    f.Field("ratio", ratio);
    f.Field("precise", precise);
    f.Field("list", list);
    f.Field("grid", grid);
  }
};

// Contains a vector of itself, so the input, not the type, decides how deep the records nest. That
// makes it the record for testing the depth limit.
struct Tree {
  std::string name;
  std::vector<Tree> children;
  void Fields(JsonFields& f) {
    f.Field("name", name);
    f.Field("children", children);
  }
};

// The "unused" member matches no field and is skipped along with everything nested in it; unknown
// names are not an error.
TEST(JsonRecord, FillsNestedRecordsByMemberName) {
  const char* text = R"({
    "allGames": [
      {"Name": "First", "GameLink": "com.example.first", "ImageURL": "https://img.example/1.png"},
      {"Name": "Second", "GameLink": "com.example.second", "ImageURL": "https://img.example/2.png"},
      {"Name": "Third", "GameLink": "com.example.third", "ImageURL": "https://img.example/3.jpg"}
    ],
    "unused": {"deep": [1, 2, 3]}
  })";
  PromoList list;
  JsonReadResult result = ReadJsonRecord(text, list);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(list.allGames.size(), 3u);
  EXPECT_EQ(list.allGames[0].Name, "First");
  EXPECT_EQ(list.allGames[0].GameLink, "com.example.first");
  EXPECT_EQ(list.allGames[0].ImageURL, "https://img.example/1.png");
  EXPECT_EQ(list.allGames[2].GameLink, "com.example.third");
  EXPECT_EQ(list.allGames[2].ImageURL, "https://img.example/3.jpg");
}

// Names match by exact case, so "name" does not fill Name. A null member keeps its default, and a
// null array element still counts as one default record, which is why four entries are expected.
TEST(JsonRecord, MissingNullAndDifferentlyCasedMembersKeepDefaults) {
  PromoList list;
  JsonReadResult result = ReadJsonRecord(
      R"({"allGames": [{"GameLink": "only.link"}, {"name": "lower", "IMAGEURL": "x", "ImageURL": null}, null, {}]})",
      list);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(list.allGames.size(), 4u);
  EXPECT_EQ(list.allGames[0].Name, "unset");
  EXPECT_EQ(list.allGames[0].GameLink, "only.link");
  EXPECT_EQ(list.allGames[0].ImageURL, "unset");
  EXPECT_EQ(list.allGames[1].Name, "unset");
  EXPECT_EQ(list.allGames[1].ImageURL, "unset");
  EXPECT_EQ(list.allGames[2].Name, "unset");
  EXPECT_EQ(list.allGames[3].GameLink, "unset");

  PromoList empty;
  ASSERT_TRUE(ReadJsonRecord("{}", empty).ok());
  EXPECT_TRUE(empty.allGames.empty());
  ASSERT_TRUE(ReadJsonRecord(R"({"allGames": []})", empty).ok());
  EXPECT_TRUE(empty.allGames.empty());
}

TEST(JsonRecord, ASuccessfulReadReplacesTheWholeRecord) {
  PromoList list;
  ASSERT_TRUE(ReadJsonRecord(R"({"allGames": [{"Name": "a"}, {"Name": "b"}]})", list).ok());
  ASSERT_TRUE(ReadJsonRecord(R"({"other": 1})", list).ok());
  EXPECT_TRUE(list.allGames.empty());  // defaults of a fresh record, not what was there
}

TEST(JsonRecord, ReadsEveryScalarKindAndNestedLists) {
  Numbers n;
  // The count is the lowest 32-bit integer. The big value is 2^53 + 1, which a double cannot hold,
  // so a reader that went through double would return a number ending in 992.
  JsonReadResult result = ReadJsonRecord(
      R"({"flag": true, "count": -2147483648, "big": 9007199254740993, "ratio": 0.25,
          "precise": 1e-300, "list": [1, 2, 3], "grid": [["a", "b"], [], ["c"]]})",
      n);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(n.flag);
  EXPECT_EQ(n.count, -2147483648LL);
  EXPECT_EQ(n.big, 9007199254740993LL);
  EXPECT_FLOAT_EQ(n.ratio, 0.25f);
  EXPECT_DOUBLE_EQ(n.precise, 1e-300);
  EXPECT_EQ(n.list, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(n.grid, (std::vector<std::vector<std::string>>{{"a", "b"}, {}, {"c"}}));

  // Whole numbers are accepted for float and double members, even 4294967296, which is 2^32 and
  // too large for an int.
  Numbers whole;
  ASSERT_TRUE(ReadJsonRecord(R"({"ratio": 3, "precise": 4294967296, "big": -5})", whole).ok());
  EXPECT_FLOAT_EQ(whole.ratio, 3.0f);
  EXPECT_DOUBLE_EQ(whole.precise, 4294967296.0);
  EXPECT_EQ(whole.big, -5);
}

struct FailCase {
  std::string text;
  std::string error;  // the start of the expected message
};

// The path joins member names and zero-based indexes: a bad Name in the second entry gives
// allGames[1].Name. The first entry of that case is valid, yet it must not reach the target
// either.
TEST(JsonRecord, WrongTypesFailWithThePathAndLeaveTheTargetUntouched) {
  const FailCase cases[] = {
      {R"({"allGames": {}})", "allGames: expected an array, found an object"},
      {R"({"allGames": "none"})", "allGames: expected an array, found text"},
      {R"({"allGames": [1]})", "allGames[0]: expected an object, found an integer"},
      {R"({"allGames": [{"Name": "ok"}, {"Name": 5}]})", "allGames[1].Name: expected text, found an integer"},
      {R"({"allGames": [{"ImageURL": ["x"]}]})", "allGames[0].ImageURL: expected text, found an array"},
      {R"({"allGames": [{"GameLink": false}]})", "allGames[0].GameLink: expected text, found true/false"},
      {R"([])", "(top level): expected an object, found an array"},
      {R"("text")", "(top level): expected an object, found text"},
      {R"(null)", "(top level): expected an object, found null"},
  };
  for (const auto& c : cases) {
    PromoList list;
    list.allGames.push_back(PromoGame{"kept", "kept.link", "kept.png"});
    JsonReadResult result = ReadJsonRecord(c.text, list);
    EXPECT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error, c.error) << c.text;
    ASSERT_EQ(list.allGames.size(), 1u) << c.text;
    EXPECT_EQ(list.allGames[0].Name, "kept");
  }
}

// The limits are tried one step outside: 2147483648 is one above the largest int. 2^64 - 1 would
// fit only an unsigned 64-bit integer, and 1e300 fits a double but not a float. Fractions are not
// truncated and text is not converted.
TEST(JsonRecord, NumbersMustFitTheirMember) {
  const FailCase cases[] = {
      {R"({"count": 2147483648})", "count: number out of range for an integer"},
      {R"({"count": -2147483649})", "count: number out of range for an integer"},
      {R"({"count": 1.5})", "count: expected an integer, found a number"},
      {R"({"count": "7"})", "count: expected an integer, found text"},
      {R"({"big": 18446744073709551615})", "big: number out of range for a 64-bit integer"},
      {R"({"ratio": 1e300})", "ratio: number out of range for a float"},
      {R"({"ratio": "0.5"})", "ratio: expected a number, found text"},
      {R"({"flag": 1})", "flag: expected true/false, found an integer"},
      {R"({"list": [1, "2"]})", "list[1]: expected an integer, found text"},
      {R"({"grid": [["a"], [1]]})", "grid[1][0]: expected text, found an integer"},
  };
  for (const auto& c : cases) {
    Numbers n;
    JsonReadResult result = ReadJsonRecord(c.text, n);
    EXPECT_EQ(result.error, c.error) << c.text;
    EXPECT_EQ(n.count, -1) << c.text;
    // In the [1, "2"] case the first element is valid, so this shows that a half-read list is not
    // kept.
    EXPECT_EQ(n.list, std::vector<int>{9}) << c.text;
  }
}

// PromoList has no member "big", yet 1e999 must still fail: the text is judged as a whole, not
// just the parts a record asks for.
TEST(JsonRecord, TextThatIsNotJsonIsAnError) {
  const std::string cases[] = {
      "",
      "   ",
      "{",
      R"({"allGames": [})",
      R"({"allGames": []} trailing)",
      R"({'allGames': []})",
      R"({"allGames": [],})",
      "<html><body>404 Not Found</body></html>",
      "{\"allGames\": [{\"Name\": \"\xFF\xFE\"}]}",  // not UTF-8
      R"({"big": 1e999})",
  };
  for (const auto& text : cases) {
    PromoList list;
    list.allGames.resize(2);
    JsonReadResult result = ReadJsonRecord(text, list);
    EXPECT_FALSE(result.ok()) << text;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(result.error.rfind("invalid JSON: ", 0), 0u) << result.error;
    EXPECT_EQ(list.allGames.size(), 2u);
  }
}

// The parser's message quotes the text it stopped in; from a server, those bytes are shown
// escaped and the line stays short.
TEST(JsonRecord, OutsideBytesInTheErrorAreEscapedAndCut) {
  for (const std::string& hostile :
       {"\"" + std::string(100000, 'A'), "\"\xff\xfe" + std::string(5000, '\x80'), std::string("\x1b[2J\x07")}) {
    PromoList list;
    JsonReadResult result = ReadJsonRecord(hostile, list);
    ASSERT_FALSE(result.ok());
    EXPECT_LE(result.error.size(), 320u) << result.error.substr(0, 400);
    for (char c : result.error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
  }
}

TEST(JsonRecord, DeepNestingFailsCleanly) {
  // Deep enough to overflow the stack of a recursive reader; the body limit allows far more.
  const int depth = 200000;
  // The first bracket opens allGames itself and the second is its element 0, hence the path in the
  // error. The brackets balance, so the text is valid JSON and only the type is wrong.
  std::string deepArray = R"({"allGames": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  PromoList list;
  EXPECT_EQ(ReadJsonRecord(deepArray, list).error, "allGames[0]: expected an object, found an array");

  std::string tree;
  // Each round opens one record and its children array, so the innermost {} is the 101st record.
  for (int i = 0; i < 100; ++i) tree += R"({"name": "n", "children": [)";
  tree += "{}";
  for (int i = 0; i < 100; ++i) tree += "]}";
  Tree root;
  JsonReadResult result = ReadJsonRecord(tree, root);
  EXPECT_FALSE(result.ok());
  // Only part of the message is matched, and the printed copy is cut, because the path grows with
  // every level.
  EXPECT_NE(result.error.find("nested too deeply"), std::string::npos) << result.error.substr(0, 200);

  // Three levels must still work, and the same root is reused to show that the earlier failure
  // does not affect a later read.
  std::string shallow = R"({"name": "a", "children": [{"name": "b", "children": [{"name": "c"}]}]})";
  ASSERT_TRUE(ReadJsonRecord(shallow, root).ok());
  ASSERT_EQ(root.children.size(), 1u);
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].children[0].name, "c");
}

}  // namespace
}  // namespace vigil
