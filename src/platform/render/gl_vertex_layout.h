#pragma once
// Private to the GL back end's sources. Every vertex and instance format the back end feeds
// its shaders, as one table: the attribute locations here are the `layout(location = N)` of
// the GLSL, so a format is changed in one place and a shader test sees a mismatch.
#include <cstddef>
#include <span>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

namespace vigil::gl {

enum class VertexFormat {
  Mesh,      // MeshVertex: the built-in meshes
  Color,     // ColorVertex: lines, trails and particles
  Ui,        // UiVertex: the interface
  Instance,  // Instance: one per drawn mesh, stepped once per instance
};
inline constexpr int kVertexFormatCount = 4;

struct VertexAttribute {
  const char* name;  // as the shaders spell it
  GLuint location;
  GLint components;  // floats
  std::size_t offset;
};

struct VertexLayout {
  VertexFormat format;
  GLsizei stride;
  GLuint divisor;  // 0: per vertex, 1: per instance
  std::span<const VertexAttribute> attributes;
};

const VertexLayout& LayoutOf(VertexFormat format);

// Points the bound vertex array's attributes of `format` at the bound array buffer, from
// byte `firstByte` on.
void ApplyLayout(VertexFormat format, std::size_t firstByte = 0);

}  // namespace vigil::gl
