// The shadow pass: the sun's view of the casters near the camera, as depth in the shadow map.
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/render/render_quality.h"

namespace vigil {

void GlBackend::Impl::PlaceShadowBox(gl::CameraView& view) {
  const QualitySettings& quality = QualitySettingsFor(view.quality);
  if (!view.shadows) {
    view.lightFrustum = gl::Frustum(view.lightViewProj);
    return;
  }
  const float shadowDist = quality.shadowDistance;
  const Vec3 shadowCentre = view.eye + view.forward * (shadowDist * 0.45f);
  EnsureShadowMap(quality.shadowMapSize);
  // Filtered compares cost four lookups each on a software rasteriser; the middle level
  // takes one.
  glBindTexture(GL_TEXTURE_2D, shadowDepth);
  const GLint filter = quality.shadowFiltered ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // The sun's view: an orthographic box around the part of the view that shows shadows.
  const float radius = shadowDist * 0.6f;
  // Snap the box to shadow-map texels so shadows do not crawl as the camera moves.
  const Vec3 sunDir = view.sunDir;
  const Mat4 lightView = glm::lookAtLH(Vec3(0.0f), sunDir, std::fabs(sunDir.y) > 0.99f ? kVec3Forward : kVec3Up);
  Vec3 c = Vec3(lightView * Vec4(shadowCentre, 1.0f));
  view.shadowTexel = 2.0f * radius / static_cast<float>(shadowSize);
  const float texel = view.shadowTexel;
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  const Mat4 proj = glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - 300.0f, c.z + 300.0f);
  view.lightViewProj = proj * lightView;
  view.lightFrustum = gl::Frustum(view.lightViewProj);
}

void GlBackend::Impl::DrawShadowPass(const gl::CameraView& view, RenderStats& stats) {
  if (!view.shadows) return;
  UploadInstances(shadowBatches);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Only the faces turned away from the sun are drawn: half the work, and no self-shadow
  // speckle on the lit faces.
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_FRONT);
  glUseProgram(shadowProgram.id);
  glUniformMatrix4fv(shadowProgram.Loc("uLightViewProj"), 1, GL_FALSE, &view.lightViewProj[0][0]);
  for (auto& b : shadowBatches)
    if (!b.instances.empty()) DrawBatch(b, stats);
}

}  // namespace vigil
