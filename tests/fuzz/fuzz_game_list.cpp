// The cross-promotion panel's game list as the server sends it: read whole or refused whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game_flow/games_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vigil::GamesList list;
  list.allGames.push_back({"keep", "me", "as I am"});
  const vigil::GamesList before = list;
  const auto result = vigil::ReadJsonRecord(std::string_view(reinterpret_cast<const char*>(data), size), list);
  if (!result.ok() && !(list == before)) std::abort();  // a refused read leaves the list untouched
  return 0;
}
