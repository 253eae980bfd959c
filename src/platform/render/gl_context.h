#pragma once
// A current OpenGL 3.3 core context: offscreen through EGL on Mesa's surfaceless platform
// (no X server needed), or the one an SDL window made. Only the GL back end and the window
// code see this header.
#include <memory>
#include <string>

namespace vigil {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual std::string Kind() const = 0;
  // True when there is a visible surface to present to (framebuffer 0).
  virtual bool HasWindow() const { return false; }
  virtual void DrawableSize(int& width, int& height) const {
    width = 0;
    height = 0;
  }
  virtual void SwapBuffers() {}

  // An offscreen context, or null with the reason in `error`.
  static std::unique_ptr<GlContext> CreateOffscreen(std::string& error);
};

}  // namespace vigil
