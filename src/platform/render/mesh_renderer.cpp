#include "platform/render/mesh_renderer.h"

#include <cmath>

#include "platform/core/transform.h"

namespace vigil {

Bounds TransformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi) {
  // Centre and half-size through the absolute matrix: the tight box of the turned box.
  const Vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
  const Vec3 wc = Vec3(m * Vec4(c, 1.0f));
  Vec3 we{0.0f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) we[i] += std::fabs(m[j][i]) * e[j];
  return {wc, we};
}

Bounds MeshRenderer::GetBounds() const {
  const Mesh& m = BuiltinMesh(mesh);
  return TransformBounds(GetTransform().LocalToWorld(), m.boundsMin, m.boundsMax);
}

}  // namespace vigil
