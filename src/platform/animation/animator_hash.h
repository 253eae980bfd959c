#pragma once
// Names of animator parameters, states, tags and event functions are addressed by a 32-bit
// hash: FNV-1a over the UTF-8 bytes of the name (offset basis 2166136261, prime 16777619),
// reinterpreted as a signed 32-bit value. It is fixed by definition, so a hash computed today
// matches one computed in any later run or build, and it is constexpr so identifiers can be
// compile-time constants. Case matters: "MoveSet_ID" and "MoveSetID" differ.
#include <cstdint>
#include <string_view>

namespace vigil {

constexpr std::int32_t AnimatorStringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<std::int32_t>(h);
}

}  // namespace vigil
