#include "platform/render/gl_vertex_layout.h"

#include <cstdint>

#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"

namespace vigil::gl {

namespace {

constexpr VertexAttribute kMeshAttributes[] = {
    {"aPos", 0, 3, offsetof(MeshVertex, position)},
    {"aNormal", 1, 3, offsetof(MeshVertex, normal)},
    {"aUv", 2, 2, offsetof(MeshVertex, uv)},
};
constexpr VertexAttribute kColorAttributes[] = {
    {"aPos", 0, 3, offsetof(ColorVertex, position)},
    {"aColor", 1, 4, offsetof(ColorVertex, color)},
    {"aUv", 2, 2, offsetof(ColorVertex, uv)},
};
constexpr VertexAttribute kUiAttributes[] = {
    {"aPos", 0, 2, offsetof(UiVertex, position)},
    {"aUv", 1, 2, offsetof(UiVertex, uv)},
    {"aColor", 2, 4, offsetof(UiVertex, color)},
};
// The model matrix goes in as its four columns.
constexpr VertexAttribute kInstanceAttributes[] = {
    {"iM0", 3, 4, offsetof(Instance, model)},
    {"iM1", 4, 4, offsetof(Instance, model) + sizeof(Vec4)},
    {"iM2", 5, 4, offsetof(Instance, model) + 2 * sizeof(Vec4)},
    {"iM3", 6, 4, offsetof(Instance, model) + 3 * sizeof(Vec4)},
    {"iColor", 7, 4, offsetof(Instance, color)},
    {"iEmissive", 8, 4, offsetof(Instance, emissive)},
    {"iWindows", 9, 4, offsetof(Instance, windows)},
    {"iWindowColor", 10, 4, offsetof(Instance, windowColor)},
};

const VertexLayout kLayouts[kVertexFormatCount] = {
    {VertexFormat::Mesh, sizeof(MeshVertex), 0, kMeshAttributes},
    {VertexFormat::Color, sizeof(ColorVertex), 0, kColorAttributes},
    {VertexFormat::Ui, sizeof(UiVertex), 0, kUiAttributes},
    {VertexFormat::Instance, sizeof(Instance), 1, kInstanceAttributes},
};

}  // namespace

const VertexLayout& LayoutOf(VertexFormat format) { return kLayouts[static_cast<int>(format)]; }

void ApplyLayout(VertexFormat format, std::size_t firstByte) {
  const VertexLayout& layout = LayoutOf(format);
  for (const VertexAttribute& a : layout.attributes) {
    glEnableVertexAttribArray(a.location);
    glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, layout.stride,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(firstByte + a.offset)));
    if (layout.divisor) glVertexAttribDivisor(a.location, layout.divisor);
  }
}

}  // namespace vigil::gl
