#pragma once
// Physics layers and layer masks. Every scene object sits on one layer (0..31,
// SceneObject::Layer); a mask is a 32-bit set of layers where bit n stands for layer n, so the
// mask value 1 is layer 0 alone.
#include <cstdint>

namespace vigil {

struct LayerMask {
  std::uint32_t value = 0;

  constexpr LayerMask() = default;
  // Implicit both ways: masks are written and combined as plain integers.
  constexpr LayerMask(std::uint32_t bits) : value(bits) {}
  constexpr operator std::uint32_t() const { return value; }

  // Layers outside 0..31 are in no mask.
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && ((value >> layer) & 1u) != 0; }

  static constexpr LayerMask Layer(int layer) {
    return layer >= 0 && layer < 32 ? LayerMask(1u << layer) : LayerMask(0u);
  }
  template <class... Layers>
  static constexpr LayerMask Of(Layers... layers) {
    return LayerMask((Layer(layers).value | ... | 0u));
  }
  static constexpr LayerMask Everything() { return LayerMask(0xFFFFFFFFu); }
  static constexpr LayerMask Nothing() { return LayerMask(0u); }
};

// Layers with a fixed meaning. Objects on kIgnoreRaycastLayer are skipped by queries that use
// the default layers (kDefaultRaycastLayers), as engines usually do; everything else is free
// for the scenes.
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr LayerMask kDefaultRaycastLayers{~(1u << kIgnoreRaycastLayer)};
inline constexpr LayerMask kAllLayers{0xFFFFFFFFu};

}  // namespace vigil
