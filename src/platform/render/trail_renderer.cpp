#include "platform/render/trail_renderer.h"

#include <algorithm>

#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

void TrailRenderer::Clear() {
  head_ = 0;
  count_ = 0;
}

const TrailRenderer::Point& TrailRenderer::At(int index) const {
  const int n = static_cast<int>(ring_.size());
  // The second modulo keeps the slot non-negative: with n = 128, head_ = 2 and index = 5, -3
  // becomes 125. An empty ring would divide by zero, so callers check count_ first.
  return ring_[static_cast<std::size_t>(((head_ - index) % n + n) % n)];
}

Vec3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= count_) return kVec3Zero;
  return At(index).position;
}

float TrailRenderer::AgeOf(int index) const {
  if (index < 0 || index >= count_) return 0.0f;
  return static_cast<float>(GetTime().FrameTime() - At(index).born);
}

void TrailRenderer::SizeRing() {
  const int cap = std::max(maxPoints, 2);
  if (static_cast<int>(ring_.size()) != cap) {
    // Capacity changed (or first use): start afresh rather than reorder the ring.
    ring_.assign(static_cast<std::size_t>(cap), Point{kVec3Zero, 0.0});
    head_ = 0;
    count_ = 0;
  }
}

// The ring is made when the trail wakes (with the level), not in the frame it first draws.
void TrailRenderer::Awake() { SizeRing(); }

void TrailRenderer::Push(const Vec3& p, double now) {
  SizeRing();
  const int cap = static_cast<int>(ring_.size());
  head_ = (head_ + 1) % cap;
  ring_[static_cast<std::size_t>(head_)] = {p, now};
  count_ = std::min(count_ + 1, cap);
}

void TrailRenderer::OnEnable() { Clear(); }

void TrailRenderer::LateUpdate() {
  const double now = GetTime().FrameTime();
  // Old points go, oldest first.
  while (count_ > 0 && now - At(count_ - 1).born > static_cast<double>(time)) --count_;
  // Placed after expiry, so an existing trail still runs out when emitting stops.
  if (!emitting) return;
  const Vec3 p = GetTransform().Position();
  if (count_ == 0 || glm::distance(p, At(0).position) >= minVertexDistance) Push(p, now);
}

Bounds TrailRenderer::GetBounds() const {
  if (count_ == 0) return {GetTransform().Position(), kVec3Zero};
  Vec3 lo = At(0).position, hi = lo;
  for (int i = 1; i < count_; ++i) {
    lo = glm::min(lo, At(i).position);
    hi = glm::max(hi, At(i).position);
  }
  // Widths 0.2 and 0 pad each side by 0.1.
  const float pad = std::max(startWidth, endWidth) * 0.5f;
  return Bounds::FromMinMax(lo - Vec3(pad), hi + Vec3(pad));
}

}  // namespace vigil
