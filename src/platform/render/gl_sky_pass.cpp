// The sky pass: one triangle over the screen at the far plane, drawn after the opaque world
// so only the pixels nothing covered are shaded.
#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"

namespace vigil {

namespace {
void Uniform(const gl::Program& p, const char* name, const Vec3& v) { glUniform3f(p.Loc(name), v.x, v.y, v.z); }
}  // namespace

void GlBackend::Impl::DrawSky(const Camera& cam, const gl::CameraView& view, RenderStats& stats) {
  if (cam.clearFlags != Camera::ClearFlags::Sky) return;
  glUseProgram(skyProgram.id);
  const Mat4 inverse = math::Inverse(view.viewProj);
  glUniformMatrix4fv(skyProgram.Loc("uInvViewProj"), 1, GL_FALSE, &inverse[0][0]);
  Uniform(skyProgram, "uCameraPos", view.eye);
  Uniform(skyProgram, "uZenith", cam.skyZenithColor);
  Uniform(skyProgram, "uHorizon", cam.skyHorizonColor);
  Uniform(skyProgram, "uGround", cam.fog ? cam.fogColor : cam.skyHorizonColor * 0.6f);
  Uniform(skyProgram, "uSunDir", view.sunDir);
  Uniform(skyProgram, "uSunColor", view.sunColor);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
  stats.triangles += 1;
  glDepthFunc(GL_LESS);
}

}  // namespace vigil
