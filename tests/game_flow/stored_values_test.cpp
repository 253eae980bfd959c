// Stored values from a hand-edited or foreign file, brought into the ranges the game works
// in when a run starts: one line for each value that was out of range.
#include "game_flow/stored_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game_flow/stored_settings_keys.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "support/test_support.h"

namespace vigil {
namespace {

TEST(StoredValues, OutOfRangeValuesAreBroughtIntoRangeWithOneLineEach) {
  struct Case {
    std::string_view key;
    std::int32_t stored;
    std::int32_t used;
    std::string line;  // empty: in range, nothing said
  };
  const std::vector<Case> cases = {
      {kKeyVigilLevel, 7, 4, "Stored settings: \"VigilLevel\" is 7, outside 0..4; using 4"},
      {kKeyVigilLevel, -1, 0, "Stored settings: \"VigilLevel\" is -1, outside 0..4; using 0"},
      {kKeyVigilLevel, INT_MAX, 4, "Stored settings: \"VigilLevel\" is 2147483647, outside 0..4; using 4"},
      {kKeyVigilLevel, 4, 4, ""},
      {kKeyUnlockVigilLv, 0, 1, "Stored settings: \"UnlockVigil_Lv\" is 0, outside 1..5; using 1"},
      {kKeyUnlockVigilLv, 6, 5, "Stored settings: \"UnlockVigil_Lv\" is 6, outside 1..5; using 5"},
      {kKeyUnlockVigilLv, 5, 5, ""},
      {kKeyPrice, INT_MIN, 0, "Stored settings: \"Price\" is -2147483648, outside 0 or more; using 0"},
      {kKeyPrice, INT_MAX, INT_MAX, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    test::TempDir dir;
    {
      StoredSettings s = StoredSettings::Open(dir.path());
      s.SetInt(c.key, c.stored);
    }
    LogCapture log;
    {
      StoredSettings s = StoredSettings::Open(dir.path());
      BringStoredValuesIntoRange(s);
      EXPECT_EQ(s.GetInt(c.key), c.used);
    }
    if (c.line.empty()) {
      EXPECT_TRUE(log.errors().empty());
    } else {
      EXPECT_EQ(log.errors(), std::vector<std::string>{c.line});
    }
    StoredSettings again = StoredSettings::Open(dir.path());
    EXPECT_EQ(again.GetInt(c.key), c.used) << "the file holds the value in range";
  }
  // Keys never written stay unwritten.
  StoredSettings fresh = StoredSettings::InMemory();
  BringStoredValuesIntoRange(fresh);
  EXPECT_FALSE(fresh.HasKey(kKeyUnlockVigilLv));
}

}  // namespace
}  // namespace vigil
