#include "platform/render/gl_context.h"

namespace vigil {

// A page draws only into its canvas, which the window owns.
std::unique_ptr<GlContext> GlContext::CreateOffscreen(std::string& error) {
  error = "a web page has no offscreen GL context; the canvas is the only picture";
  return nullptr;
}

}  // namespace vigil
