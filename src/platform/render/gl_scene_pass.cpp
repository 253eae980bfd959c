// The scene pass: mesh renderers culled, sorted near to far and gathered into instanced
// batches (for the camera and for the sun), then drawn opaque first and see-through after.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/render/gl_vertex_layout.h"
#include "platform/render/mesh_renderer.h"

namespace vigil {

namespace {

// Below these radii on screen, in pixels, a round mesh is drawn with its coarse or tiny version.
constexpr float kCoarsePixels = 14.0f;
constexpr float kTinyPixels = 7.0f;
// Round casters below this radius in shadow-map texels take the tiny mesh there.
constexpr float kTinyShadowTexels = 4.0f;

void Uniform(const gl::Program& p, const char* name, const Vec3& v) { glUniform3f(p.Loc(name), v.x, v.y, v.z); }
void Uniform(const gl::Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.Loc(name), 1, GL_FALSE, &m[0][0]);
}

gl::Batch& BatchFor(std::vector<gl::Batch>& list, MeshKind kind, GLuint texture, bool transparent, bool windows,
                    int detail, bool fogged = false, bool shadowed = false) {
  for (auto& b : list)
    if (b.kind == kind && b.texture == texture && b.transparent == transparent && b.windows == windows &&
        b.detail == detail && b.fogged == fogged && b.shadowed == shadowed)
      return b;
  list.push_back(gl::Batch{kind, texture, transparent, windows, detail, fogged, shadowed, {}, 0});
  return list.back();
}

gl::Instance MakeInstance(const MeshRenderer& r, const Mat4& model, GLuint texture) {
  const Material& m = r.material;
  return gl::Instance{model, m.baseColor, Vec4(m.emissive, 0.0f),
                      Vec4(m.windowsPerMetre.x, m.windowsPerMetre.y, m.litFraction, m.colorVariation),
                      Vec4(m.windowColor, texture ? 1.0f : 0.0f)};
}

}  // namespace

void GlBackend::Impl::BatchMeshes(const Camera& cam, const gl::CameraView& view, RenderStats& stats) {
  // Instances by mesh kind (and texture, and blending): a few dozen calls for a whole city.
  for (auto& b : batches) b.instances.clear();
  for (auto& b : shadowBatches) b.instances.clear();
  // Near things first, so the depth test spares the pixels they hide from shading.
  sorted.clear();
  for (MeshRenderer* r : meshRenderers) {
    if (!gl::LayerSeen(cam.cullingMask, r->GetSceneObject().Layer())) continue;
    // One walk up the hierarchy per renderer: the matrix gives the bounds too.
    const Mat4 model = r->GetTransform().LocalToWorld();
    const Mesh& mesh = BuiltinMesh(r->mesh);
    const Bounds b = TransformBounds(model, mesh.boundsMin, mesh.boundsMax);
    const Vec3 d = b.center - view.eye;
    sorted.push_back({glm::dot(d, d), r, model, b});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
  for (const Visible& v : sorted) {
    MeshRenderer* r = v.renderer;
    const Bounds& b = v.bounds;
    const Mat4& model = v.model;
    const bool round = r->mesh == MeshKind::Sphere || r->mesh == MeshKind::Capsule || r->mesh == MeshKind::Cylinder;
    const GLuint tex = r->material.texturePath.empty() ? 0 : TextureForPath(r->material.texturePath);
    const bool inShadowBox = view.shadows && view.lightFrustum.Sees(b);
    if (inShadowBox && r->castShadows && r->material.baseColor.w >= 0.99f) {
      const int detail = !round ? 0 : glm::length(b.extents) < kTinyShadowTexels * view.shadowTexel ? 2 : 1;
      BatchFor(shadowBatches, r->mesh, 0, false, false, detail).instances.push_back(MakeInstance(*r, model, 0));
    }
    if (!view.frustum.Sees(b)) {
      ++stats.culledRenderers;
      continue;
    }
    ++stats.visibleRenderers;
    // Round things only a few pixels across get the fewer-facet mesh: the vertex work is
    // per triangle, and the silhouette cannot show the difference.
    const float across = glm::length(b.extents) * view.pixelsPerRadian;
    const int detail = !round                                                         ? 0
                       : across * across < kTinyPixels * kTinyPixels * v.distance     ? 2
                       : across * across < kCoarsePixels * kCoarsePixels * v.distance ? 1
                                                                                      : 0;
    // Things wholly nearer than the fog take the shader without it, and things outside the
    // shadow box the one without shadow lookups.
    const float farthest = glm::dot(b.center - view.eye, view.forward) + glm::dot(b.extents, glm::abs(view.forward));
    BatchFor(batches, r->mesh, tex, r->material.baseColor.w<0.99f, r->material.windowsPerMetre.x> 0.0f, detail,
             farthest > view.fogStart, inShadowBox)
        .instances.push_back(MakeInstance(*r, model, tex));
  }
}

void GlBackend::Impl::UploadInstances(std::vector<gl::Batch>& list) {
  std::size_t total = 0;
  for (auto& b : list) total += b.instances.size() * sizeof(gl::Instance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  if (total > instanceBytes) {
    instanceBytes = std::max(total, instanceBytes * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);  // orphan
  }
  std::size_t at = 0;
  for (auto& b : list) {
    b.firstByte = at;
    const std::size_t bytes = b.instances.size() * sizeof(gl::Instance);
    if (bytes)
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), b.instances.data());
    at += bytes;
  }
}

std::int64_t GlBackend::Impl::DrawBatch(const gl::Batch& b, RenderStats& stats) {
  const auto& mesh = meshes[static_cast<std::size_t>(b.kind) + static_cast<std::size_t>(b.detail * kMeshKindCount)];
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  gl::ApplyLayout(gl::VertexFormat::Instance, b.firstByte);
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                          static_cast<GLsizei>(b.instances.size()));
  const std::int64_t triangles =
      static_cast<std::int64_t>(mesh.indexCount / 3) * static_cast<std::int64_t>(b.instances.size());
  ++stats.drawCalls;
  stats.triangles += triangles;
  return triangles;
}

void GlBackend::Impl::DrawScenePass(const gl::CameraView& view, bool transparent, RenderStats& stats) {
  const int shadowBits = view.shadowTaps == 0 ? 0 : (view.shadowTaps == 1 ? 4 : 8);
  const gl::Program* current = nullptr;
  auto useMesh = [&](int variant) -> const gl::Program* {
    const gl::Program* p = MeshProgram(variant);
    if (!p || p == current) return p;
    current = p;
    const gl::Program& mp = *p;
    glUseProgram(mp.id);
    Uniform(mp, "uViewProj", view.viewProj);
    Uniform(mp, "uLightViewProj", view.lightViewProj);
    Uniform(mp, "uCameraPos", view.eye);
    Uniform(mp, "uCameraForward", view.forward);
    Uniform(mp, "uSunDir", view.sunDir);
    Uniform(mp, "uSunColor", view.sunColor);
    Uniform(mp, "uAmbientSky", view.ambient * 1.1f);
    Uniform(mp, "uAmbientGround", view.ambient * 0.55f);
    Uniform(mp, "uFogColor", view.fogColor);
    glUniform2f(mp.Loc("uFog"), view.fogStart, view.fogEnd);
    glUniform1f(mp.Loc("uShadowTexel"), view.shadows ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
    glUniform1f(mp.Loc("uShadowStrength"), view.sun ? math::Clamp01(view.sun->shadowStrength) : 0.0f);
    glUniform1i(mp.Loc("uShadowMap"), 1);
    glUniform1i(mp.Loc("uTexture"), 0);
    glUniform1i(mp.Loc("uPointCount"), view.pointCount);
    if (view.pointCount) {
      glUniform4fv(mp.Loc("uPointPos"), view.pointCount, &view.pointPos[0].x);
      glUniform4fv(mp.Loc("uPointColor"), view.pointCount, &view.pointColor[0].x);
    }
    return p;
  };
  for (auto& b : batches) {
    if (b.instances.empty() || b.transparent != transparent) continue;
    const int variant = (b.windows ? 1 : 0) | (b.texture ? 2 : 0) | (b.shadowed ? shadowBits : 0);
    if (!useMesh(variant + (b.fogged ? 12 : 0))) continue;
    glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : whiteTexture);
    // Hand the work over every thousand triangles or so: a software rasteriser's threads then
    // draw it while the rest is still being set up, and few flushes cost little.
    queuedTriangles += DrawBatch(b, stats);
    if (queuedTriangles >= 1000) {
      glFlush();
      queuedTriangles = 0;
    }
  }
}

}  // namespace vigil
