#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context. It is the GL context the
// back end draws with, so the back end owns it; whoever polls SDL events (the devices code)
// keeps a plain pointer for as long as the render system lives.
#include <memory>
#include <string>

#include "platform/render/gl_context.h"

struct SDL_Window;

namespace vigil {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;  // desktop-sized, borderless
  bool vsync = true;
  std::string title = "Vigil";
};

class SdlWindow final : public GlContext {
 public:
  // Null with the reason in `error` (no display, no GL 3.3 there).
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  ~SdlWindow() override;

  std::string Kind() const override { return "SDL window"; }
  bool HasWindow() const override { return true; }
  void DrawableSize(int& width, int& height) const override;
  // The window's size in its own coordinates, the ones mouse positions come in (pixels differ
  // on a high-density screen).
  void WindowSize(int& width, int& height) const;
  void SwapBuffers() override;

  // Desktop-sized borderless full screen, or back to the window; false (with SDL's reason
  // in `error`) when the window system refuses.
  bool SetFullscreen(bool fullscreen, std::string& error);
  bool IsFullscreen() const;

  SDL_Window* Native() const { return window_; }
  unsigned WindowId() const;

 private:
  SdlWindow(SDL_Window* window, void* context) : window_(window), context_(context) {}
  SDL_Window* window_;
  void* context_;  // SDL_GLContext
};

}  // namespace vigil
