#pragma once
// The game list the cross-promotion panel downloads, filled from JSON by member name.
#include <string>
#include <vector>

#include "platform/net/json_record.h"

namespace vigil {

// One promoted game, as listed by the server.
struct Game {
  std::string Name;      // read, not shown
  std::string GameLink;  // store identifier, appended (encoded) to the store address
  std::string ImageURL;  // full address of the promotional picture

  void Fields(JsonFields& f) {
    f.Field("Name", Name);
    f.Field("GameLink", GameLink);
    f.Field("ImageURL", ImageURL);
  }
  bool operator==(const Game&) const = default;
};

struct GamesList {
  std::vector<Game> allGames;

  void Fields(JsonFields& f) { f.Field("allGames", allGames); }
  bool operator==(const GamesList&) const = default;
};

}  // namespace vigil
