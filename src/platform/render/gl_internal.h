#pragma once
// Private to the GL back end's sources.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif
#include <stb/stb_truetype.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/bounds.h"
#include "platform/core/math.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh.h"
#include "platform/render/render_backend.h"

namespace vigil {

class Camera;
class Light;
class LineRenderer;
class MeshRenderer;
class ParticleSystem;
class Scene;
class TrailRenderer;
struct Texture;
struct UiDrawEntry;

namespace gl {

struct Program {
  GLuint id = 0;
  GLint Loc(const char* name) const { return glGetUniformLocation(id, name); }
};

// One instance of a mesh: 128 bytes, read by attributes 3..10.
struct Instance {
  Mat4 model;
  Vec4 color;
  Vec4 emissive;     // rgb, w unused
  Vec4 windows;      // per metre across, per metre up, lit share, colour variation
  Vec4 windowColor;  // rgb, w: textured
};
static_assert(sizeof(Instance) == 128);

struct ColorVertex {
  Vec3 position;
  Vec4 color;
  Vec2 uv;  // particles: -1..1 across the disc; lines: (0, 0)
};

struct UiVertex {
  Vec2 position;  // pixels, bottom-left origin
  Vec2 uv;
  Vec4 color;
};

struct MeshBuffers {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

struct Batch {
  MeshKind kind;
  GLuint texture;
  bool transparent;
  bool windows;
  int detail;     // 0: the full mesh, 1: its coarse version, 2: its tiny one
  bool fogged;    // reaches into the fog
  bool shadowed;  // inside the sun's shadow box, so shadows can fall on it
  std::vector<Instance> instances;
  std::size_t firstByte = 0;  // in the instance buffer this frame
};

struct Target {
  int width = 0, height = 0, samples = 0;
  GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
  GLuint fbo = 0, color = 0, depth = 0;  // resolved picture
  GLuint colorTexture = 0;               // its colour as a texture instead, when it is filtered up
  GLint filter = 0;                      // the texture's filter, as last set
  bool hasDepth = false;
  bool surfaceOrder = false;
  bool complete = false;
};

inline constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr int kFirstChar = 32;
inline constexpr int kCharCount = 224;  // through U+00FF

struct FontAtlas {
  GLuint texture = 0;
  int size = 0;
  int side = 0;  // the atlas is side x side texels
  float ascent = 0.0f, descent = 0.0f, lineGap = 0.0f;
  stbtt_bakedchar chars[kCharCount];
  ~FontAtlas() { glDeleteTextures(1, &texture); }
};

struct UiTexture {
  std::weak_ptr<const Texture> owner;
  GLuint id = 0;
};

}  // namespace gl

namespace gl {

inline bool LayerSeen(std::uint32_t mask, int layer) { return layer >= 0 && layer < 32 && (mask >> layer) & 1u; }

// Frustum planes (inward normals) of a clip matrix; a box is out when it lies wholly behind one.
struct Frustum {
  Vec4 planes[6];
  Frustum() = default;
  explicit Frustum(const Mat4& m);
  bool Sees(const Bounds& b) const;
};

// What one camera's passes share: its view, its lights and the sun's shadow box.
struct CameraView {
  int quality = 0;
  bool first = true;  // the first camera of the frame (the only one that casts shadows)
  Mat4 viewProj{1.0f};
  Vec3 eye{0.0f}, forward{0.0f, 0.0f, 1.0f};
  Frustum frustum;
  float fogStart = 1e9f, fogEnd = 1e9f;
  Vec3 fogColor{0.0f};
  float pixelsPerRadian = 1.0f;
  Light* sun = nullptr;
  Vec3 ambient{0.0f}, sunDir{0.0f, -1.0f, 0.0f}, sunColor{0.0f};
  bool shadows = false;
  Mat4 lightViewProj{1.0f};
  Frustum lightFrustum;
  float shadowTexel = 0.0f;  // metres
  int shadowTaps = 0;
  int pointCount = 0;
  Vec4 pointPos[kMaxPointLights], pointColor[kMaxPointLights];
};

}  // namespace gl

struct GlBackend::Impl {
  std::unique_ptr<GlContext> context;
  std::string description;
  GLint maxSamples = 0;

  // Shader variants (gl_programs.cpp). Mesh: bit 0 windows, bit 1 textured, bits 2..3 shadow
  // taps (none, 1, 4), plus 12 with fog.
  static constexpr int kMeshVariants = 24;
  std::array<gl::Program, kMeshVariants> meshPrograms{};
  gl::Program shadowProgram, skyProgram, colorProgram, uiProgram, uiColorProgram, upscaleProgram;

  // Geometry: the built-in meshes, then their coarse versions, then their tiny ones; the
  // streamed buffers of instances, lines and particles, and the interface.
  std::array<gl::MeshBuffers, 3 * kMeshKindCount> meshes{};
  GLuint instanceVbo = 0;
  std::size_t instanceBytes = 0;
  GLuint colorVao = 0, colorVbo = 0;
  std::size_t colorBytes = 0;
  GLuint uiVao = 0, uiVbo = 0;
  std::size_t uiBytes = 0;
  GLuint emptyVao = 0;

  // Render targets (gl_targets.cpp): the world's (at the quality's render scale, multisampled
  // when it asks), the picture's when the world is scaled (the world filtered up, then the
  // interface), and the sun's shadow map. In a window whose surface is the picture's size, a
  // scaled world is filtered up straight into the surface (framebuffer 0) and the interface
  // drawn there: no full-size target of our own and no copy of it at present time.
  gl::Target target;
  gl::Target picture;
  gl::Target surface;  // framebuffer 0 of the window; never created or deleted here
  bool scaled = false;
  bool direct = false;  // this frame is composed in the window's surface
  const gl::Target& Shown() const { return direct ? surface : scaled ? picture : target; }
  GLuint shadowFbo = 0, shadowDepth = 0;
  int shadowSize = 0;

  // Texture cache (gl_textures.cpp): files by path, interface pictures by owner, fonts by size.
  GLuint whiteTexture = 0;
  std::map<std::string, GLuint, std::less<>> pathTextures;
  std::map<const Texture*, gl::UiTexture> uiTextures;
  std::vector<unsigned char> fontFile;
  std::map<int, std::unique_ptr<gl::FontAtlas>> fonts;
  bool fontMissingLogged = false;

  // Scratch kept from frame to frame, so a steady frame allocates nothing.
  struct Visible {
    float distance;
    MeshRenderer* renderer;
    Mat4 model;
    Bounds bounds;
  };
  std::vector<Visible> sorted;
  std::vector<Camera*> cameras;
  std::vector<MeshRenderer*> meshRenderers;
  std::vector<LineRenderer*> lines;
  std::vector<TrailRenderer*> trails;
  std::vector<ParticleSystem*> particles;
  std::vector<Light*> lights;
  std::vector<gl::Batch> batches;        // camera view
  std::vector<gl::Batch> shadowBatches;  // sun view
  std::vector<gl::ColorVertex> colorVertices;
  std::vector<gl::UiVertex> uiVertices;
  std::vector<UiDrawEntry> uiList;

  std::uint64_t frame = 0;
  std::int64_t queuedTriangles = 0;  // drawn since the last flush
  bool hasPicture = false;

  ~Impl();
  bool Init(std::string& error);
  bool BuildPrograms(std::string& error);
  void BuildGeometry();
  void Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats);
  void DrawCamera(Camera& camera, const RenderSettings& settings, RenderStats& stats, bool first);

  // Passes, in the order a camera draws them.
  gl::CameraView ViewOf(Camera& camera, int quality, bool first);
  void PlaceShadowBox(gl::CameraView& view);                                               // gl_shadow_pass.cpp
  void BatchMeshes(const Camera& camera, const gl::CameraView& view, RenderStats& stats);  // gl_scene_pass.cpp
  void DrawShadowPass(const gl::CameraView& view, RenderStats& stats);                     // gl_shadow_pass.cpp
  void DrawScenePass(const gl::CameraView& view, bool transparent, RenderStats& stats);    // gl_scene_pass.cpp
  void DrawSky(const Camera& camera, const gl::CameraView& view, RenderStats& stats);      // gl_sky_pass.cpp
  void DrawEffects(const Camera& camera, const gl::CameraView& view, RenderStats& stats);  // gl_effects_pass.cpp
  void DrawInterface(const Scene& scene, int width, int height, RenderStats& stats);       // gl_ui.cpp

  // `sampled`: the resolved colour is a texture, for filtering up to the picture's size.
  // `depth`: a depth buffer too (the interface alone tests no depth).
  // `surfaceOrder`: a sampled colour stored in the byte order of a window's surface (BGRA).
  // Mesa's software rasteriser then copies the world up and blends the interface in its fast
  // paths: the upscale costs about a third less and the interface about a fifth less.
  void EnsureTarget(gl::Target& target, int width, int height, int samples, bool sampled, bool depth,
                    bool surfaceOrder = false);
  void DeleteTarget(gl::Target& target);
  void Upscale(gl::Target& from, const gl::Target& to, RenderStats& stats);
  void EnsureShadowMap(int size);
  void MakeWhiteTexture();
  GLuint TextureForPath(const std::string& path);
  GLuint TextureFor(const std::shared_ptr<const Texture>& texture);
  gl::FontAtlas* Font(int pixelHeight);
  const gl::Program* MeshProgram(int variant);
  void UploadInstances(std::vector<gl::Batch>& list);
  // One instanced call for a batch, with its program in use; the triangles it drew.
  std::int64_t DrawBatch(const gl::Batch& batch, RenderStats& stats);
};

namespace gl {
GLuint BuildProgram(const char* vertex, const char* fragment, std::string& error);
}  // namespace gl

}  // namespace vigil
