// Render targets: the picture each frame is drawn into (multisampled when the quality asks,
// then resolved) and the sun's shadow map.
#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"

namespace vigil {

void GlBackend::Impl::EnsureTarget(int width, int height, int samples) {
  samples = std::min(samples, static_cast<int>(maxSamples));
  if (samples < 2) samples = 0;
  if (target.fbo && target.width == width && target.height == height && target.samples == samples) return;
  glDeleteFramebuffers(1, &target.msaaFbo);
  glDeleteFramebuffers(1, &target.fbo);
  GLuint rbs[] = {target.msaaColor, target.msaaDepth, target.depth, target.color};
  glDeleteRenderbuffers(4, rbs);
  target = gl::Target{};
  target.width = width;
  target.height = height;
  target.samples = samples;
  auto makeFbo = [&](GLuint& fbo, GLuint& color, GLuint& depth, int s) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // No stencil: nothing uses it, and a depth of its own is cheaper to test and write.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT32F, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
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
