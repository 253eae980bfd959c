#include "platform/render/gl_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb/stb_image.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/gl_internal.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/trail_renderer.h"
#include "platform/ui/ui_system.h"

namespace vigil {

namespace gl {

namespace {
GLuint Compile(GLenum type, const char* source, std::string& error) {
  GLuint s = glCreateShader(type);
#ifdef __EMSCRIPTEN__
  // WebGL 2 takes GLSL ES 3.00, which differs from 330 core here only in its header.
  std::string es(source);
  if (es.rfind("#version 330 core\n", 0) == 0)
    es.replace(0, 18,
               "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n");
  source = es.c_str();
#endif
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader did not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

GLuint BuildProgram(const char* vertex, const char* fragment, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader program did not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace gl

namespace {

// Frustum planes (inward normals) of a clip matrix; a box is out when it lies wholly behind one.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    const Vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]}, r1{m[0][1], m[1][1], m[2][1], m[3][1]},
        r2{m[0][2], m[1][2], m[2][2], m[3][2]}, r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
  }
  bool Sees(const Bounds& b) const {
    for (const Vec4& p : planes) {
      const Vec3 n{p.x, p.y, p.z};
      const float r = std::fabs(n.x) * b.extents.x + std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z;
      if (glm::dot(n, b.center) + p.w + r < 0.0f) return false;
    }
    return true;
  }
};

bool LayerSeen(std::uint32_t mask, int layer) { return layer >= 0 && layer < 32 && (mask >> layer) & 1u; }

// Far limits of each quality level: the near city at 0, most of it at 1, all of it at 2.
constexpr float kDrawDistance[3] = {140.0f, 320.0f, 1e9f};
constexpr float kShadowDistance[3] = {0.0f, 60.0f, 110.0f};
// The middle level's map stays small: a software rasteriser pays for every texel each frame.
constexpr int kShadowMapSize[3] = {0, 512, 2048};
// Soft shadows take four filtered lookups (each blends four texels): a tent over 4 x 4 texels.
constexpr int kShadowTaps[3] = {0, 1, 4};
// Below these radii on screen, in pixels, a round mesh is drawn with its coarse or tiny version.
constexpr float kCoarsePixels = 14.0f;
constexpr float kTinyPixels = 7.0f;
// Round casters below this radius in shadow-map texels take the tiny mesh there.
constexpr float kTinyShadowTexels = 4.0f;

void SetupInstanceAttributes(std::size_t firstByte) {
  for (GLuint i = 0; i < 8; ++i) {
    glEnableVertexAttribArray(3 + i);
    glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(gl::Instance),
                          reinterpret_cast<const void*>(firstByte + i * sizeof(Vec4)));
    glVertexAttribDivisor(3 + i, 1);
  }
}

void Uniform(const gl::Program& p, const char* name, const Vec3& v) { glUniform3f(p.Loc(name), v.x, v.y, v.z); }
void Uniform(const gl::Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.Loc(name), 1, GL_FALSE, &m[0][0]);
}

}  // namespace

GlBackend::Impl::~Impl() {
  if (!context) return;
  for (auto& m : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (const gl::Program& p : meshPrograms) glDeleteProgram(p.id);
  for (GLuint p : {shadowProgram.id, skyProgram.id, colorProgram.id, uiProgram.id}) glDeleteProgram(p);
  for (auto& [path, t] : pathTextures) glDeleteTextures(1, &t);
  for (auto& [key, t] : uiTextures) glDeleteTextures(1, &t.id);
  fonts.clear();
  GLuint buffers[] = {instanceVbo, colorVbo, uiVbo};
  glDeleteBuffers(3, buffers);
  GLuint vaos[] = {colorVao, uiVao, emptyVao};
  glDeleteVertexArrays(3, vaos);
  glDeleteTextures(1, &whiteTexture);
  glDeleteFramebuffers(1, &target.msaaFbo);
  glDeleteFramebuffers(1, &target.fbo);
  glDeleteFramebuffers(1, &shadowFbo);
  GLuint rbs[] = {target.msaaColor, target.msaaDepth, target.depth, target.color};
  glDeleteRenderbuffers(4, rbs);
  glDeleteTextures(1, &shadowDepth);
}

bool GlBackend::Impl::Init(std::string& error) {
#ifndef __EMSCRIPTEN__  // WebGL 2 always has what GL 3.3 gives the renderer
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed, this context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return false;
  }
#endif
  description = std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", " +
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " + context->Kind();
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  struct Source {
    gl::Program* program;
    const char* vs;
    const char* fs;
  } sources[] = {{&shadowProgram, gl::shaders::kShadowVertex, gl::shaders::kShadowFragment},
                 {&skyProgram, gl::shaders::kSkyVertex, gl::shaders::kSkyFragment},
                 {&colorProgram, gl::shaders::kColorVertex, gl::shaders::kColorFragment},
                 {&uiProgram, gl::shaders::kUiVertex, gl::shaders::kUiFragment}};
  for (const Source& s : sources) {
    s.program->id = gl::BuildProgram(s.vs, s.fs, error);
    if (!s.program->id) return false;
  }
  // The plain variant is built now, so a shader fault shows at start-up; others on first use.
  if (!MeshProgram(0)) {
    error = "the mesh shader did not build";
    return false;
  }
  glGenBuffers(1, &instanceVbo);
  for (int k = 0; k < 3 * kMeshKindCount; ++k) {
    const auto kind = static_cast<MeshKind>(k % kMeshKindCount);
    const Mesh& mesh = k < kMeshKindCount       ? BuiltinMesh(kind)
                       : k < 2 * kMeshKindCount ? BuiltinMeshCoarse(kind)
                                                : BuiltinMeshTiny(kind);
    gl::MeshBuffers& b = meshes[static_cast<std::size_t>(k)];
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
    glGenBuffers(1, &b.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    b.indexCount = static_cast<GLsizei>(mesh.indices.size());
  }
  glGenVertexArrays(1, &colorVao);
  glBindVertexArray(colorVao);
  glGenBuffers(1, &colorVbo);
  glBindBuffer(GL_ARRAY_BUFFER, colorVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(gl::ColorVertex),
                        reinterpret_cast<const void*>(offsetof(gl::ColorVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(gl::ColorVertex),
                        reinterpret_cast<const void*>(offsetof(gl::ColorVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(gl::ColorVertex),
                        reinterpret_cast<const void*>(offsetof(gl::ColorVertex, uv)));
  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(gl::UiVertex),
                        reinterpret_cast<const void*>(offsetof(gl::UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(gl::UiVertex),
                        reinterpret_cast<const void*>(offsetof(gl::UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(gl::UiVertex),
                        reinterpret_cast<const void*>(offsetof(gl::UiVertex, color)));
  glGenVertexArrays(1, &emptyVao);
  glBindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Batches keep their instance storage between frames.
  batches.reserve(32);
  shadowBatches.reserve(32);
  return glGetError() == GL_NO_ERROR || (error = "OpenGL reported an error while setting up", false);
}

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

const gl::Program* GlBackend::Impl::MeshProgram(int variant) {
  gl::Program& p = meshPrograms[static_cast<std::size_t>(variant)];
  if (p.id) return &p;
  static constexpr int kTaps[3] = {0, 1, 4};
  // Appended rather than concatenated: with the precompiled header, g++ 12 warns falsely
  // (-Warray-bounds) on chains of std::string operator+; plain + is fine after g++ 12.
  std::string defines = "#version 330 core\n#define WINDOWS ";
  defines.append((variant & 1) ? "1" : "0").append("\n#define TEXTURED ").append((variant & 2) ? "1" : "0");
  defines.append("\n#define SHADOW_TAPS ").append(std::to_string(kTaps[(variant % 12) >> 2]));
  defines.append("\n#define FOG ").append(variant >= 12 ? "1" : "0").append("\n");
  std::string error;
  p.id = gl::BuildProgram((defines + gl::shaders::kMeshVertex).c_str(), (defines + gl::shaders::kMeshFragment).c_str(),
                          error);
  if (!p.id) {
    Log::Error("The mesh shader did not build: " + error);
    return nullptr;
  }
  return &p;
}

GLuint GlBackend::Impl::TextureForPath(const std::string& path) {
  if (auto it = pathTextures.find(path); it != pathTextures.end()) return it->second;
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(1);
  unsigned char* pixels = nullptr;
  // Pictures beyond this are refused rather than decoded into a huge allocation.
  if (stbi_info(path.c_str(), &w, &h, &n) && w > 0 && h > 0 && w <= 8192 && h <= 8192)
    pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
  GLuint id = 0;
  if (!pixels) {
    Log::Error("Cannot load the texture '" + path + "'; drawing without it");
  } else {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    stbi_image_free(pixels);
  }
  pathTextures.emplace(path, id);
  return id;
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

namespace {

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

void GlBackend::Impl::Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats) {
  ++frame;
  const int q = std::clamp(settings.quality, 0, 2);
  EnsureTarget(settings.width, settings.height, q == 2 ? 4 : 0);
  if (!target.complete) {
    hasPicture = false;
    return;
  }

  // One walk over the scene sorts out what kind of thing each component is.
  cameras.clear();
  meshRenderers.clear();
  lines.clear();
  trails.clear();
  particles.clear();
  lights.clear();
  for (const auto& o : scene.Objects()) {
    if (o->IsBeingDestroyed() || !o->ActiveInHierarchy()) continue;
    for (const auto& c : o->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      Component* p = c.get();
      if (auto* m = dynamic_cast<MeshRenderer*>(p)) meshRenderers.push_back(m);
      else if (auto* l = dynamic_cast<LineRenderer*>(p)) lines.push_back(l);
      else if (auto* t = dynamic_cast<TrailRenderer*>(p)) trails.push_back(t);
      else if (auto* s = dynamic_cast<ParticleSystem*>(p)) particles.push_back(s);
      else if (auto* li = dynamic_cast<Light*>(p)) lights.push_back(li);
      else if (auto* cam = dynamic_cast<Camera*>(p)) cameras.push_back(cam);
    }
  }
  // By depth, equal depths in scene order; an insertion sort, since stable_sort allocates.
  for (std::size_t i = 1; i < cameras.size(); ++i)
    for (std::size_t j = i; j > 0 && cameras[j - 1]->depth > cameras[j]->depth; --j)
      std::swap(cameras[j - 1], cameras[j]);

  const GLuint drawFbo = target.samples ? target.msaaFbo : target.fbo;
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
  glViewport(0, 0, target.width, target.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // A first camera with a sky or a colour of its own covers every pixel anyway.
  const bool covered = !cameras.empty() && cameras.front()->clearFlags != Camera::ClearFlags::DepthOnly;
  glClear(covered ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  bool first = true;
  for (Camera* cam : cameras) {
    DrawCamera(*cam, settings, stats, first);
    first = false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
  glViewport(0, 0, target.width, target.height);
  DrawInterface(scene, stats);
  if (target.samples) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
    glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  hasPicture = true;
}

void GlBackend::Impl::DrawCamera(Camera& cam, const RenderSettings& settings, RenderStats& stats, bool first) {
  const int q = std::clamp(settings.quality, 0, 2);
  cam.aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
  // The draw distance of the quality level pulls the camera's far plane and fog in with it.
  const float drawDistance = std::min(cam.farClipPlane, kDrawDistance[q]);
  const float fogEnd = cam.fog ? std::min(cam.fogEnd, drawDistance) : 1e9f;
  const float fogStart = cam.fog ? std::min(cam.fogStart, fogEnd * 0.6f) : 1e9f;
  const float savedFar = cam.farClipPlane;
  cam.farClipPlane = drawDistance;
  const Mat4 viewProj = cam.ViewProjectionMatrix();
  cam.farClipPlane = savedFar;
  const Vec3 eye = cam.GetTransform().Position();
  const Vec3 forward = cam.GetTransform().Forward();
  const Frustum frustum(viewProj);

  // Lights: the first sun, the ambient sum, the nearest point lights.
  Light* sun = nullptr;
  Vec3 ambient{0.0f};
  bool anyAmbient = false;
  for (Light* l : lights) {
    if (l->type == Light::Type::Directional && !sun) sun = l;
    if (l->type == Light::Type::Ambient) {
      ambient += l->color * l->intensity;
      anyAmbient = true;
    }
  }
  if (!anyAmbient) ambient = Vec3(0.42f, 0.46f, 0.52f);
  const Vec3 sunDir = sun ? math::Normalize(sun->Direction()) : math::Normalize(Vec3(0.3f, -1.0f, 0.4f));
  const Vec3 sunColor = sun ? sun->color * sun->intensity : Vec3(0.0f);

  // Instances by mesh kind (and texture, and blending): a few dozen calls for a whole city.
  for (auto& b : batches) b.instances.clear();
  for (auto& b : shadowBatches) b.instances.clear();
  const bool shadows = q > 0 && sun && sun->shadows != Light::Shadows::None && first;
  const float shadowDist = kShadowDistance[q];
  const Vec3 shadowCentre = eye + forward * (shadowDist * 0.45f);
  // The sun's view: an orthographic box around the part of the view that shows shadows.
  Mat4 lightViewProj(1.0f);
  float shadowTexel = 0.0f;  // metres
  if (shadows) {
    EnsureShadowMap(kShadowMapSize[q]);
    // Filtered compares cost four lookups each on a software rasteriser; the middle level
    // takes one.
    glBindTexture(GL_TEXTURE_2D, shadowDepth);
    const GLint filter = q >= 2 ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const float radius = shadowDist * 0.6f;
    // Snap the box to shadow-map texels so shadows do not crawl as the camera moves.
    const Mat4 lightView = glm::lookAtLH(Vec3(0.0f), sunDir, std::fabs(sunDir.y) > 0.99f ? kVec3Forward : kVec3Up);
    Vec3 c = Vec3(lightView * Vec4(shadowCentre, 1.0f));
    shadowTexel = 2.0f * radius / static_cast<float>(shadowSize);
    const float texel = shadowTexel;
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    const Mat4 proj =
        glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - 300.0f, c.z + 300.0f);
    lightViewProj = proj * lightView;
  }
  const Frustum lightFrustum(lightViewProj);
  const float pixelsPerRadian =
      static_cast<float>(target.height) * 0.5f / std::tan(cam.fieldOfView * math::kDeg2Rad * 0.5f);
  // Near things first, so the depth test spares the pixels they hide from shading.
  sorted.clear();
  for (MeshRenderer* r : meshRenderers) {
    if (!LayerSeen(cam.cullingMask, r->GetSceneObject().Layer())) continue;
    // One walk up the hierarchy per renderer: the matrix gives the bounds too.
    const Mat4 model = r->GetTransform().LocalToWorld();
    const Mesh& mesh = BuiltinMesh(r->mesh);
    const Bounds b = TransformBounds(model, mesh.boundsMin, mesh.boundsMax);
    const Vec3 d = b.center - eye;
    sorted.push_back({glm::dot(d, d), r, model, b});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
  for (const Visible& v : sorted) {
    MeshRenderer* r = v.renderer;
    const Bounds& b = v.bounds;
    const Mat4& model = v.model;
    const bool round = r->mesh == MeshKind::Sphere || r->mesh == MeshKind::Capsule || r->mesh == MeshKind::Cylinder;
    const GLuint tex = r->material.texturePath.empty() ? 0 : TextureForPath(r->material.texturePath);
    const bool inShadowBox = shadows && lightFrustum.Sees(b);
    if (inShadowBox && r->castShadows && r->material.baseColor.w >= 0.99f) {
      const int detail = !round ? 0 : glm::length(b.extents) < kTinyShadowTexels * shadowTexel ? 2 : 1;
      BatchFor(shadowBatches, r->mesh, 0, false, false, detail).instances.push_back(MakeInstance(*r, model, 0));
    }
    if (!frustum.Sees(b)) {
      ++stats.culledRenderers;
      continue;
    }
    ++stats.visibleRenderers;
    // Round things only a few pixels across get the fewer-facet mesh: the vertex work is
    // per triangle, and the silhouette cannot show the difference.
    const float across = glm::length(b.extents) * pixelsPerRadian;
    const int detail = !round                                                         ? 0
                       : across * across < kTinyPixels * kTinyPixels * v.distance     ? 2
                       : across * across < kCoarsePixels * kCoarsePixels * v.distance ? 1
                                                                                      : 0;
    // Things wholly nearer than the fog take the shader without it, and things outside the
    // shadow box the one without shadow lookups.
    const float farthest = glm::dot(b.center - eye, forward) + glm::dot(b.extents, glm::abs(forward));
    BatchFor(batches, r->mesh, tex, r->material.baseColor.w<0.99f, r->material.windowsPerMetre.x> 0.0f, detail,
             farthest > fogStart, inShadowBox)
        .instances.push_back(MakeInstance(*r, model, tex));
  }

  if (shadows) {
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
    Uniform(shadowProgram, "uLightViewProj", lightViewProj);
    for (auto& b : shadowBatches) {
      if (b.instances.empty()) continue;
      const auto& mesh = meshes[static_cast<std::size_t>(b.kind) + static_cast<std::size_t>(b.detail * kMeshKindCount)];
      glBindVertexArray(mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
      SetupInstanceAttributes(b.firstByte);
      glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b.instances.size()));
      ++stats.drawCalls;
      stats.triangles += static_cast<std::int64_t>(mesh.indexCount / 3) * static_cast<std::int64_t>(b.instances.size());
    }
  }

  const GLuint drawFbo = target.samples ? target.msaaFbo : target.fbo;
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
  glViewport(0, 0, target.width, target.height);
  if (cam.clearFlags == Camera::ClearFlags::SolidColor) {
    glClearColor(cam.backgroundColor.x, cam.backgroundColor.y, cam.backgroundColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (!first) {
    // The frame was cleared just before the first camera.
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // our frame is left-handed: outward faces wind clockwise on screen
  glDisable(GL_BLEND);

  UploadInstances(batches);
  // The nearest point lights in range of the view.
  Vec4 pointPos[kMaxPointLights], pointCol[kMaxPointLights];
  int pointCount = 0;
  {
    float dist[kMaxPointLights];
    int& n = pointCount;
    for (Light* l : lights) {
      if (l->type != Light::Type::Point) continue;
      const Vec3 p = l->GetTransform().Position();
      const float d = glm::distance(p, eye) - l->range;
      int at = n < kMaxPointLights ? n++ : kMaxPointLights;
      while (at > 0 && dist[at - 1] > d) {
        if (at < kMaxPointLights) {
          dist[at] = dist[at - 1];
          pointPos[at] = pointPos[at - 1];
          pointCol[at] = pointCol[at - 1];
        }
        --at;
      }
      if (at < kMaxPointLights) {
        dist[at] = d;
        pointPos[at] = Vec4(p, std::max(l->range, 1e-3f));
        pointCol[at] = Vec4(l->color * l->intensity, 0.0f);
      }
    }
  }
  const int taps = shadows ? (sun->shadows == Light::Shadows::Hard ? 1 : kShadowTaps[q]) : 0;
  const int shadowBits = taps == 0 ? 0 : (taps == 1 ? 4 : 8);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowDepth : 0);
  glActiveTexture(GL_TEXTURE0);
  const gl::Program* current = nullptr;
  auto useMesh = [&](int variant) -> const gl::Program* {
    const gl::Program* p = MeshProgram(variant);
    if (!p || p == current) return p;
    current = p;
    const gl::Program& mp = *p;
    glUseProgram(mp.id);
    Uniform(mp, "uViewProj", viewProj);
    Uniform(mp, "uLightViewProj", lightViewProj);
    Uniform(mp, "uCameraPos", eye);
    Uniform(mp, "uCameraForward", forward);
    Uniform(mp, "uSunDir", sunDir);
    Uniform(mp, "uSunColor", sunColor);
    Uniform(mp, "uAmbientSky", ambient * 1.1f);
    Uniform(mp, "uAmbientGround", ambient * 0.55f);
    Uniform(mp, "uFogColor", cam.fogColor);
    glUniform2f(mp.Loc("uFog"), fogStart, fogEnd);
    glUniform1f(mp.Loc("uShadowTexel"), shadows ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
    glUniform1f(mp.Loc("uShadowStrength"), sun ? math::Clamp01(sun->shadowStrength) : 0.0f);
    glUniform1i(mp.Loc("uShadowMap"), 1);
    glUniform1i(mp.Loc("uTexture"), 0);
    glUniform1i(mp.Loc("uPointCount"), pointCount);
    if (pointCount) {
      glUniform4fv(mp.Loc("uPointPos"), pointCount, &pointPos[0].x);
      glUniform4fv(mp.Loc("uPointColor"), pointCount, &pointCol[0].x);
    }
    return p;
  };
  std::int64_t queued = 0;
  auto drawBatches = [&](bool transparent) {
    for (auto& b : batches) {
      if (b.instances.empty() || b.transparent != transparent) continue;
      const int variant = (b.windows ? 1 : 0) | (b.texture ? 2 : 0) | (b.shadowed ? shadowBits : 0);
      if (!useMesh(variant + (b.fogged ? 12 : 0))) continue;
      const auto& mesh = meshes[static_cast<std::size_t>(b.kind) + static_cast<std::size_t>(b.detail * kMeshKindCount)];
      glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : whiteTexture);
      glBindVertexArray(mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
      SetupInstanceAttributes(b.firstByte);
      glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b.instances.size()));
      ++stats.drawCalls;
      stats.triangles += static_cast<std::int64_t>(mesh.indexCount / 3) * static_cast<std::int64_t>(b.instances.size());
      // Hand the work over every thousand triangles or so: a software rasteriser's threads then
      // draw it while the rest is still being set up, and few flushes cost little.
      queued += static_cast<std::int64_t>(mesh.indexCount / 3) * static_cast<std::int64_t>(b.instances.size());
      if (queued >= 1000) {
        glFlush();
        queued = 0;
      }
    }
  };
  drawBatches(false);

  // The sky goes behind everything, on the pixels nothing else covered.
  if (cam.clearFlags == Camera::ClearFlags::Sky) {
    glUseProgram(skyProgram.id);
    Uniform(skyProgram, "uInvViewProj", math::Inverse(viewProj));
    Uniform(skyProgram, "uCameraPos", eye);
    Uniform(skyProgram, "uZenith", cam.skyZenithColor);
    Uniform(skyProgram, "uHorizon", cam.skyHorizonColor);
    Uniform(skyProgram, "uGround", cam.fog ? cam.fogColor : cam.skyHorizonColor * 0.6f);
    Uniform(skyProgram, "uSunDir", sunDir);
    Uniform(skyProgram, "uSunColor", sunColor);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    stats.triangles += 1;
    glDepthFunc(GL_LESS);
  }

  // Blended things: see-through meshes, then lines, trails and particles in one call.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  current = nullptr;
  drawBatches(true);

  colorVertices.clear();
  for (LineRenderer* l : lines) {
    if (!l->IsVisible() || !LayerSeen(cam.cullingMask, l->GetSceneObject().Layer())) continue;
    if (!frustum.Sees(l->GetBounds())) {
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
    if (!t->IsVisible() || !LayerSeen(cam.cullingMask, t->GetSceneObject().Layer())) continue;
    if (!frustum.Sees(t->GetBounds())) {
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
    if (!ps->IsVisible() || !LayerSeen(cam.cullingMask, ps->GetSceneObject().Layer())) continue;
    if (!frustum.Sees(ps->GetBounds())) {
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
  if (!colorVertices.empty()) {
    glDisable(GL_CULL_FACE);
    glUseProgram(colorProgram.id);
    Uniform(colorProgram, "uViewProj", viewProj);
    Uniform(colorProgram, "uCameraPos", eye);
    Uniform(colorProgram, "uFogColor", cam.fogColor);
    glUniform2f(colorProgram.Loc("uFog"), fogStart, fogEnd);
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
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

GlBackend::GlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlBackend::~GlBackend() = default;

std::unique_ptr<GlBackend> GlBackend::Create(std::unique_ptr<GlContext> context, std::string& error) {
  if (!context) {
    error = "no GL context";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  if (!impl->Init(error)) return nullptr;
  return std::unique_ptr<GlBackend>(new GlBackend(std::move(impl)));
}

std::unique_ptr<GlBackend> GlBackend::CreateOffscreen(std::string& error) {
  auto context = GlContext::CreateOffscreen(error);
  if (!context) return nullptr;
  return Create(std::move(context), error);
}

std::string GlBackend::Describe() const { return impl_->description; }

void GlBackend::Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats) {
  impl_->Render(scene, settings, stats);
}

bool GlBackend::ReadPicture(FramePixels& out) {
  Impl& m = *impl_;
  if (!m.hasPicture) return false;
  out.width = m.target.width;
  out.height = m.target.height;
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  out.rgba.resize(row * static_cast<std::size_t>(out.height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.target.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // GL reads bottom row first; pictures are stored top row first.
  for (int y = 0; y < out.height / 2; ++y)
    std::swap_ranges(
        out.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)),
        out.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y + 1)),
        out.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(out.height - 1 - y)));
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

void GlBackend::Finish() { glFinish(); }

void GlBackend::Present() {
  Impl& m = *impl_;
  if (!m.context->HasWindow() || !m.hasPicture) return;
  int w = 0, h = 0;
  m.context->DrawableSize(w, h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.target.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBlitFramebuffer(0, 0, m.target.width, m.target.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  m.context->SwapBuffers();
}

}  // namespace vigil
