/*
 * Makes an OpenGL 3.3 core context with no window or surface behind it. CreateOffscreen works from
 * client extensions to display, display extensions, config and context, and stops at the first
 * step that fails, with a reason in `error` and null returned. Once the display is initialised,
 * each later failure undoes what was made before it; on success the EglContext takes over that
 * duty. The context is already current on the calling thread when it is returned.
 */
#include <epoxy/egl.h>

#include <cstdlib>
#include <cstring>

#include "platform/render/gl_context.h"

namespace vigil {
namespace {

class EglContext final : public GlContext {
 public:
  EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~EglContext() override {
    // Released first, because eglDestroyContext only marks a context for deletion while it is
    // still current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  std::string Kind() const override { return "EGL surfaceless"; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

// Matches whole names in a space-separated list: a bare strstr would find "EGL_EXT_platform"
// inside "EGL_EXT_platform_base", where the next character is '_' and not a space or the end. A
// null list, as a failed query gives, has no extensions.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::CreateOffscreen(std::string& error) {
  const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExt, "EGL_MESA_platform_surfaceless") || !HasExtension(clientExt, "EGL_EXT_platform_base")) {
    error = "EGL has no surfaceless platform";
    return nullptr;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL display";
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = "EGL would not initialise";
    return nullptr;
  }
  const char* displayExt = eglQueryString(display, EGL_EXTENSIONS);
  if (!HasExtension(displayExt, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display);
    error = "EGL cannot make a desktop GL context without a surface";
    return nullptr;
  }
  // Kept only where the display allows contexts without a config; otherwise the first match
  // replaces it.
  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (!HasExtension(displayExt, "EGL_KHR_no_config_context")) {
    const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    // The call can succeed with nothing matched, so the count is tested too.
    if (!eglChooseConfig(display, want, &config, 1, &count) || count < 1) {
      eglTerminate(display);
      error = "no EGL configuration for desktop GL";
      return nullptr;
    }
  }
  const EGLint attrs[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attrs);
  if (context == EGL_NO_CONTEXT) {
    eglTerminate(display);
    error = "EGL would not create an OpenGL 3.3 core context";
    return nullptr;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    eglDestroyContext(display, context);
    eglTerminate(display);
    error = "EGL would not make the context current";
    return nullptr;
  }
  return std::make_unique<EglContext>(display, context);
}

}  // namespace vigil
