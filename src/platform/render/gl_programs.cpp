// Shader variants: the fixed programs are built at start-up, the mesh shader's variants on
// first use.
#include <string>

#include "platform/core/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/render/gl_shaders.h"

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

bool GlBackend::Impl::BuildPrograms(std::string& error) {
  struct Source {
    gl::Program* program;
    const char* vs;
    const char* fs;
  } sources[] = {{&shadowProgram, gl::shaders::kShadowVertex, gl::shaders::kShadowFragment},
                 {&skyProgram, gl::shaders::kSkyVertex, gl::shaders::kSkyFragment},
                 {&colorProgram, gl::shaders::kColorVertex, gl::shaders::kColorFragment},
                 {&uiProgram, gl::shaders::kUiVertex, gl::shaders::kUiFragment},
                 {&uiColorProgram, gl::shaders::kUiVertex, gl::shaders::kUiColorFragment},
                 {&upscaleProgram, gl::shaders::kUpscaleVertex, gl::shaders::kUpscaleFragment}};
  for (const Source& s : sources) {
    s.program->id = gl::BuildProgram(s.vs, s.fs, error);
    if (!s.program->id) return false;
  }
  // The plain variant is built now, so a shader fault shows at start-up; others on first use.
  if (!MeshProgram(0)) {
    error = "the mesh shader did not build";
    return false;
  }
  return true;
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

}  // namespace vigil
