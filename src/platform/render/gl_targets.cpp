// Render targets: the picture each frame is drawn into (multisampled when the quality asks,
// then resolved) and the sun's shadow map.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"

namespace vigil {

void GlBackend::Impl::DeleteTarget(gl::Target& target) {
  glDeleteFramebuffers(1, &target.msaaFbo);
  glDeleteFramebuffers(1, &target.fbo);
  GLuint rbs[] = {target.msaaColor, target.msaaDepth, target.depth, target.color};
  glDeleteRenderbuffers(4, rbs);
  glDeleteTextures(1, &target.colorTexture);
  target = gl::Target{};
}

void GlBackend::Impl::EnsureTarget(gl::Target& target, int width, int height, int samples, bool sampled, bool depth,
                                   bool surfaceOrder) {
  samples = std::min(samples, static_cast<int>(maxSamples));
  if (samples < 2) samples = 0;
  if (target.fbo && target.width == width && target.height == height && target.samples == samples &&
      (target.colorTexture != 0) == sampled && target.hasDepth == depth && target.surfaceOrder == surfaceOrder)
    return;
  DeleteTarget(target);
  target.width = width;
  target.height = height;
  target.samples = samples;
  target.hasDepth = depth;
  target.surfaceOrder = surfaceOrder;
  auto makeFbo = [&](GLuint& fbo, GLuint& color, GLuint& depthBuffer, int s) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (sampled && s == 0) {
      glGenTextures(1, &target.colorTexture);
      glBindTexture(GL_TEXTURE_2D, target.colorTexture);
#ifndef __EMSCRIPTEN__  // WebGL 2 has no BGRA storage
      if (surfaceOrder) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      else
#endif
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      target.filter = GL_LINEAR;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colorTexture, 0);
    } else {
      glGenRenderbuffers(1, &color);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    if (!depth) return;
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // No stencil: nothing uses it, and a depth of its own is cheaper to test and write.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT32F, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  };
  makeFbo(target.fbo, target.color, target.depth, 0);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (samples) {
    makeFbo(target.msaaFbo, target.msaaColor, target.msaaDepth, samples);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  target.complete = complete;
  if (!complete)
    Log::Error("Cannot make a picture of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels here; nothing is drawn at that size");
}

void GlBackend::Impl::Upscale(gl::Target& from, const gl::Target& to, RenderStats& stats) {
  // A textured triangle rather than a scaling blit: a software rasteriser blits through a
  // general path that costs several times this shader.
  glBindFramebuffer(GL_FRAMEBUFFER, to.fbo);
  glViewport(0, 0, to.width, to.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from.colorTexture);
  // A whole ratio (each world pixel n x n screen pixels) reads the nearest texel: crisp, and
  // a quarter of the lookups of a filtered one. Other ratios are filtered, so world pixels do
  // not come out in uneven widths.
  const int ratio = to.width / std::max(from.width, 1);
  const bool whole = ratio >= 1 && from.width * ratio == to.width && from.height * ratio == to.height;
  const GLint filter = whole ? GL_NEAREST : GL_LINEAR;
  if (from.filter != filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    from.filter = filter;
  }
  glUseProgram(upscaleProgram.id);
  glUniform1i(upscaleProgram.Loc("uTexture"), 0);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
  stats.triangles += 1;
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

void GlBackend::Impl::EnsureShadowMap(int size) {
  if (shadowSize == size) return;
  glDeleteFramebuffers(1, &shadowFbo);
  glDeleteTextures(1, &shadowDepth);
  shadowFbo = shadowDepth = 0;
  shadowSize = size;
  if (size == 0) return;
  glGenTextures(1, &shadowDepth);
  glBindTexture(GL_TEXTURE_2D, shadowDepth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
}

}  // namespace vigil
