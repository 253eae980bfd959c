// The effects pass: lines, trails and particles as camera-facing strips and quads, blended
// over the world in one call.
#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/trail_renderer.h"

namespace vigil {

namespace {

void AddRibbonPoint(std::vector<gl::ColorVertex>& out, const Vec3& a, const Vec3& b, float wa, float wb, const Vec4& ca,
                    const Vec4& cb, const Vec3& eye) {
  const Vec3 dir = b - a;
  if (glm::dot(dir, dir) < 1e-12f) return;
  Vec3 side = glm::cross(dir, eye - (a + b) * 0.5f);
  const float len = glm::length(side);
  if (len < 1e-9f) return;
  side /= len;
  const Vec3 a0 = a - side * (wa * 0.5f), a1 = a + side * (wa * 0.5f);
  const Vec3 b0 = b - side * (wb * 0.5f), b1 = b + side * (wb * 0.5f);
  const Vec2 z{0.0f};
  out.push_back({a0, ca, z});
  out.push_back({b0, cb, z});
  out.push_back({b1, cb, z});
  out.push_back({a0, ca, z});
  out.push_back({b1, cb, z});
  out.push_back({a1, ca, z});
}

}  // namespace

void GlBackend::Impl::DrawEffects(const Camera& cam, const gl::CameraView& view, RenderStats& stats) {
  const Vec3 eye = view.eye;
  colorVertices.clear();
  for (LineRenderer* l : lines) {
    if (!l->IsVisible() || !gl::LayerSeen(cam.cullingMask, l->GetSceneObject().Layer())) continue;
    if (!view.frustum.Sees(l->GetBounds())) {
      ++stats.culledRenderers;
      continue;
    }
    ++stats.visibleRenderers;
    const int n = l->PositionCount();
    const int segments = l->loop ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
      const float t0 = static_cast<float>(i) / static_cast<float>(std::max(n - 1, 1));
      const float t1 = static_cast<float>(i + 1) / static_cast<float>(std::max(n - 1, 1));
      AddRibbonPoint(colorVertices, l->WorldPosition(i), l->WorldPosition((i + 1) % n), l->WidthAt(t0), l->WidthAt(t1),
                     l->ColorAt(t0), l->ColorAt(t1), eye);
    }
  }
  for (TrailRenderer* t : trails) {
    if (!t->IsVisible() || !gl::LayerSeen(cam.cullingMask, t->GetSceneObject().Layer())) continue;
    if (!view.frustum.Sees(t->GetBounds())) {
      ++stats.culledRenderers;
      continue;
    }
    ++stats.visibleRenderers;
    const float life = std::max(t->time, 1e-3f);
    for (int i = 0; i + 1 < t->PositionCount(); ++i) {
      const float a0 = math::Clamp01(t->AgeOf(i) / life), a1 = math::Clamp01(t->AgeOf(i + 1) / life);
      AddRibbonPoint(colorVertices, t->GetPosition(i), t->GetPosition(i + 1),
                     math::Lerp(t->startWidth, t->endWidth, a0), math::Lerp(t->startWidth, t->endWidth, a1),
                     t->startColor + (t->endColor - t->startColor) * a0,
                     t->startColor + (t->endColor - t->startColor) * a1, eye);
    }
  }
  const Vec3 camRight = cam.GetTransform().Right(), camUp = cam.GetTransform().Up();
  for (ParticleSystem* ps : particles) {
    if (!ps->IsVisible() || !gl::LayerSeen(cam.cullingMask, ps->GetSceneObject().Layer())) continue;
    if (!view.frustum.Sees(ps->GetBounds())) {
      ++stats.culledRenderers;
      continue;
    }
    ++stats.visibleRenderers;
    for (const Particle& p : ps->Particles()) {
      const Vec3 c = ps->WorldPosition(p);
      const float h = ps->CurrentSize(p) * 0.5f;
      const Vec4 col = ps->CurrentColor(p);
      const Vec3 r = camRight * h, u = camUp * h;
      colorVertices.push_back({c - r - u, col, {-1, -1}});
      colorVertices.push_back({c + r - u, col, {1, -1}});
      colorVertices.push_back({c + r + u, col, {1, 1}});
      colorVertices.push_back({c - r - u, col, {-1, -1}});
      colorVertices.push_back({c + r + u, col, {1, 1}});
      colorVertices.push_back({c - r + u, col, {-1, 1}});
    }
  }
  if (colorVertices.empty()) return;
  glDisable(GL_CULL_FACE);
  glUseProgram(colorProgram.id);
  glUniformMatrix4fv(colorProgram.Loc("uViewProj"), 1, GL_FALSE, &view.viewProj[0][0]);
  glUniform3f(colorProgram.Loc("uCameraPos"), eye.x, eye.y, eye.z);
  glUniform3f(colorProgram.Loc("uFogColor"), view.fogColor.x, view.fogColor.y, view.fogColor.z);
  glUniform2f(colorProgram.Loc("uFog"), view.fogStart, view.fogEnd);
  glBindVertexArray(colorVao);
  glBindBuffer(GL_ARRAY_BUFFER, colorVbo);
  const std::size_t bytes = colorVertices.size() * sizeof(gl::ColorVertex);
  if (bytes > colorBytes) colorBytes = std::max(bytes, colorBytes * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colorBytes), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), colorVertices.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(colorVertices.size()));
  ++stats.drawCalls;
  stats.triangles += static_cast<std::int64_t>(colorVertices.size() / 3);
}

}  // namespace vigil
