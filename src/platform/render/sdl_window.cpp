#include "platform/render/sdl_window.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page's frame loop: the game's loop hands control back to the browser after each
// picture and goes on at the next animation frame (never while the page is hidden).
// The scripts below are JavaScript, which the C++ formatter would break.
// clang-format off
EM_ASYNC_JS(void, vigil_wait_for_animation_frame, (), {
  await new Promise(resolve => requestAnimationFrame(resolve));
  if (Module.onFrame) Module.onFrame();
});
// clang-format on
#else
#include <epoxy/gl.h>
#endif

namespace vigil {

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& o, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no video: ") + SDL_GetError();
    return nullptr;
  }
#ifdef __EMSCRIPTEN__
  // WebGL 2 is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the picture is drawn offscreen and copied in
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!window) {
    error = std::string("no window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no OpenGL 3.3 core context for the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Adaptive vsync first (late frames tear instead of waiting a whole refresh), then plain.
  if (o.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!o.vsync) SDL_GL_SetSwapInterval(0);
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, context));
}

SdlWindow::~SdlWindow() {
  // Reverse of the creation order: the context goes while its window still exists.
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

void SdlWindow::WindowSize(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

void SdlWindow::SwapBuffers() {
  SDL_GL_SwapWindow(window_);
#ifdef __EMSCRIPTEN__
  vigil_wait_for_animation_frame();
#endif
}

bool SdlWindow::SetFullscreen(bool fullscreen, std::string& error) {
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) return true;
  error = SDL_GetError();
  return false;
}

bool SdlWindow::IsFullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

unsigned SdlWindow::WindowId() const { return SDL_GetWindowID(window_); }

}  // namespace vigil
