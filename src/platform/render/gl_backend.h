#pragma once
// The OpenGL 3.3 core back end: a lit, fogged, shadowed world drawn with one instanced call
// per mesh kind, lines, trails and particles in one blended call, then the interface. Every
// frame is drawn into an offscreen picture (multisampled at the top quality), so a
// screenshot is the same with or without a window; a window gets it copied to its surface.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/gl_context.h"
#include "platform/render/render_backend.h"

namespace vigil {

class GlBackend final : public RenderBackend {
 public:
  // Takes a current context; null when the context lacks what the renderer needs (with the
  // reason in `error`).
  static std::unique_ptr<GlBackend> Create(std::unique_ptr<GlContext> context, std::string& error);
  // An offscreen context and back end in one go (headless runs, tests, benchmarks).
  static std::unique_ptr<GlBackend> CreateOffscreen(std::string& error);
  ~GlBackend() override;

  std::string Describe() const override;
  void Render(const Scene& scene, const RenderSettings& settings, RenderStats& stats) override;
  bool ReadPicture(FramePixels& out) override;
  void Present() override;
  void Finish() override;

  struct Impl;

 private:
  explicit GlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vigil
