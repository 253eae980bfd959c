/*
 * Checks that LevelEventName joins a prefix and an index without padding, so 10 gives gameplay10
 * and -1 keeps its sign; the fail_lv4 row also ties kLevelCount to 5.
 */
#include "game_flow/stored_settings_keys.h"

#include <gtest/gtest.h>

namespace vigil {
namespace {

TEST(StoredSettingsKeysTest, LevelEventNamesAppendTheIndexInPlainDecimal) {
  struct Case {
    std::string_view prefix;
    int level;
    const char* expected;
  };
  const Case cases[] = {
      {kEventGameplay, 0, "gameplay0"},
      {kEventLevelComplete, 3, "cmp_lv3"},
      {kEventLevelFail, kLevelCount - 1, "fail_lv4"},
      {kEventGameplay, 10, "gameplay10"},
      {kEventLevelFail, -1, "fail_lv-1"},  // a stored index pushed below 0 still names itself
  };
  for (const Case& c : cases) EXPECT_EQ(LevelEventName(c.prefix, c.level), c.expected);
}

}  // namespace
}  // namespace vigil
