// The frame: one walk over the scene, each camera's passes (shadow, scene, sky, effects),
// the interface on top, then the picture resolved for reading back or showing.
#include "platform/render/gl_backend.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/gl_internal.h"
#include "platform/render/gl_vertex_layout.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_quality.h"
#include "platform/render/trail_renderer.h"
#include "platform/ui/ui_system.h"

namespace vigil {

namespace gl {

Frustum::Frustum(const Mat4& m) {
  const Vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]}, r1{m[0][1], m[1][1], m[2][1], m[3][1]},
      r2{m[0][2], m[1][2], m[2][2], m[3][2]}, r3{m[0][3], m[1][3], m[2][3], m[3][3]};
  planes[0] = r3 + r0;
  planes[1] = r3 - r0;
  planes[2] = r3 + r1;
  planes[3] = r3 - r1;
  planes[4] = r3 + r2;
  planes[5] = r3 - r2;
}

bool Frustum::Sees(const Bounds& b) const {
  for (const Vec4& p : planes) {
    const Vec3 n{p.x, p.y, p.z};
    const float r = std::fabs(n.x) * b.extents.x + std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z;
    if (glm::dot(n, b.center) + p.w + r < 0.0f) return false;
  }
  return true;
}

}  // namespace gl

GlBackend::Impl::~Impl() {
  if (!context) return;
  for (auto& m : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (const gl::Program& p : meshPrograms) glDeleteProgram(p.id);
  for (GLuint p :
       {shadowProgram.id, skyProgram.id, colorProgram.id, uiProgram.id, uiColorProgram.id, upscaleProgram.id})
    glDeleteProgram(p);
  for (auto& [path, t] : pathTextures) glDeleteTextures(1, &t);
  for (auto& [key, t] : uiTextures) glDeleteTextures(1, &t.id);
  fonts.clear();
  GLuint buffers[] = {instanceVbo, colorVbo, uiVbo};
  glDeleteBuffers(3, buffers);
  GLuint vaos[] = {colorVao, uiVao, emptyVao};
  glDeleteVertexArrays(3, vaos);
  glDeleteTextures(1, &whiteTexture);
  DeleteTarget(target);
  DeleteTarget(picture);
  glDeleteFramebuffers(1, &shadowFbo);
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
  if (!BuildPrograms(error)) return false;
  BuildGeometry();
  MakeWhiteTexture();
  // Batches keep their instance storage between frames.
  batches.reserve(32);
  shadowBatches.reserve(32);
  return glGetError() == GL_NO_ERROR || (error = "OpenGL reported an error while setting up", false);
}

void GlBackend::Impl::BuildGeometry() {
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
    gl::ApplyLayout(gl::VertexFormat::Mesh);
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
  gl::ApplyLayout(gl::VertexFormat::Color);
  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  gl::ApplyLayout(gl::VertexFormat::Ui);
  glGenVertexArrays(1, &emptyVao);
  glBindVertexArray(0);
}

void GlBackend::Impl::Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats) {
  ++frame;
  const int q = std::clamp(settings.quality, 0, 2);
  const QualitySettings& quality = QualitySettingsFor(q);
  // The world at the quality's render scale; the interface always at the picture's size.
  const int sceneWidth =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(settings.width) * quality.renderScale)));
  const int sceneHeight =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(settings.height) * quality.renderScale)));
  scaled = sceneWidth != settings.width || sceneHeight != settings.height;
  direct = false;
  if (scaled && context->HasWindow()) {
    int w = 0, h = 0;
    context->DrawableSize(w, h);
    direct = w == settings.width && h == settings.height;
  }
  EnsureTarget(target, sceneWidth, sceneHeight, quality.msaaSamples, scaled, true, true);
  if (direct) {
    surface = gl::Target{};
    surface.width = settings.width;
    surface.height = settings.height;
    surface.complete = true;
    // Its own full-size target is no longer needed once frames go to the surface.
    if (picture.fbo) DeleteTarget(picture);
  } else if (scaled) {
    EnsureTarget(picture, settings.width, settings.height, 0, true, false, true);
  }
  const gl::Target& composed = direct ? surface : picture;
  if (!target.complete || (scaled && !composed.complete)) {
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
  if (!scaled) {
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(0, 0, target.width, target.height);
    DrawInterface(scene, target.width, target.height, stats);
  }
  if (target.samples) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
    glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  if (scaled) {
    // Filtered up to the picture's size, then the interface drawn sharp over it.
    Upscale(target, composed, stats);
    DrawInterface(scene, composed.width, composed.height, stats);
  }
  hasPicture = true;
}

gl::CameraView GlBackend::Impl::ViewOf(Camera& cam, int q, bool first) {
  const QualitySettings& quality = QualitySettingsFor(q);
  gl::CameraView v;
  v.quality = q;
  v.first = first;
  cam.aspect = static_cast<float>(Shown().width) / static_cast<float>(Shown().height);
  // The draw distance of the quality level pulls the camera's far plane and fog in with it.
  const float drawDistance = std::min(cam.farClipPlane, quality.drawDistance);
  v.fogEnd = cam.fog ? std::min(cam.fogEnd, drawDistance) : 1e9f;
  v.fogStart = cam.fog ? std::min(cam.fogStart, v.fogEnd * 0.6f) : 1e9f;
  v.fogColor = cam.fogColor;
  const float savedFar = cam.farClipPlane;
  cam.farClipPlane = drawDistance;
  v.viewProj = cam.ViewProjectionMatrix();
  cam.farClipPlane = savedFar;
  v.eye = cam.GetTransform().Position();
  v.forward = cam.GetTransform().Forward();
  v.frustum = gl::Frustum(v.viewProj);
  v.pixelsPerRadian = static_cast<float>(target.height) * 0.5f / std::tan(cam.fieldOfView * math::kDeg2Rad * 0.5f);

  // Lights: the first sun, the ambient sum, the nearest point lights.
  bool anyAmbient = false;
  for (Light* l : lights) {
    if (l->type == Light::Type::Directional && !v.sun) v.sun = l;
    if (l->type == Light::Type::Ambient) {
      v.ambient += l->color * l->intensity;
      anyAmbient = true;
    }
  }
  if (!anyAmbient) v.ambient = Vec3(0.42f, 0.46f, 0.52f);
  v.sunDir = v.sun ? math::Normalize(v.sun->Direction()) : math::Normalize(Vec3(0.3f, -1.0f, 0.4f));
  v.sunColor = v.sun ? v.sun->color * v.sun->intensity : Vec3(0.0f);
  v.shadows = q > 0 && v.sun && v.sun->shadows != Light::Shadows::None && first;
  v.shadowTaps = v.shadows ? (v.sun->shadows == Light::Shadows::Hard ? 1 : quality.shadowTaps) : 0;

  float dist[kMaxPointLights];
  int& n = v.pointCount;
  for (Light* l : lights) {
    if (l->type != Light::Type::Point) continue;
    const Vec3 p = l->GetTransform().Position();
    const float d = glm::distance(p, v.eye) - l->range;
    int at = n < kMaxPointLights ? n++ : kMaxPointLights;
    while (at > 0 && dist[at - 1] > d) {
      if (at < kMaxPointLights) {
        dist[at] = dist[at - 1];
        v.pointPos[at] = v.pointPos[at - 1];
        v.pointColor[at] = v.pointColor[at - 1];
      }
      --at;
    }
    if (at < kMaxPointLights) {
      dist[at] = d;
      v.pointPos[at] = Vec4(p, std::max(l->range, 1e-3f));
      v.pointColor[at] = Vec4(l->color * l->intensity, 0.0f);
    }
  }
  return v;
}

void GlBackend::Impl::DrawCamera(Camera& cam, const RenderSettings& settings, RenderStats& stats, bool first) {
  gl::CameraView view = ViewOf(cam, std::clamp(settings.quality, 0, 2), first);
  PlaceShadowBox(view);
  BatchMeshes(cam, view, stats);
  DrawShadowPass(view, stats);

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
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, view.shadows ? shadowDepth : 0);
  glActiveTexture(GL_TEXTURE0);
  queuedTriangles = 0;
  DrawScenePass(view, false, stats);
  // The sky goes behind everything, on the pixels nothing else covered.
  DrawSky(cam, view, stats);

  // Blended things: see-through meshes, then lines, trails and particles in one call.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  DrawScenePass(view, true, stats);
  DrawEffects(cam, view, stats);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

GlBackend::GlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlBackend::~GlBackend() = default;

// Takes over the context. It enters the Impl before Init, so a failed Init is cleaned up by the
// Impl's destructor with the context still there.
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
  const gl::Target& shown = m.Shown();
  out.width = shown.width;
  out.height = shown.height;
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  out.rgba.resize(row * static_cast<std::size_t>(out.height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shown.fbo);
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
  if (m.direct) {
    // Composed in the surface already; after the swap its back buffer holds nothing we drew.
    m.context->SwapBuffers();
    m.hasPicture = false;
    return;
  }
  const gl::Target& shown = m.Shown();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shown.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The copy covers the whole surface when the sizes agree; only a stretched one leaves edges.
  if (w != shown.width || h != shown.height) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBlitFramebuffer(0, 0, shown.width, shown.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                    w == shown.width && h == shown.height ? GL_NEAREST : GL_LINEAR);
  m.context->SwapBuffers();
}

}  // namespace vigil
