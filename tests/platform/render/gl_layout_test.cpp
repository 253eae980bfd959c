// The vertex-layout table against what reads it: the shaders' attributes, the vertex arrays
// it sets up, and every mesh kind (at each of its three detail levels) drawn through it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gl_fixture.h"
#include "platform/render/gl_internal.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/gl_vertex_layout.h"

namespace vigil::test {
namespace {

using gl::VertexFormat;

class Layout : public GlScene {};

int Components(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
      return 4;
    default:
      return -1;
  }
}

TEST_F(Layout, EachFormatPacksItsStructWithoutGapsOrOverlaps) {
  const std::size_t sizes[gl::kVertexFormatCount] = {sizeof(MeshVertex), sizeof(gl::ColorVertex), sizeof(gl::UiVertex),
                                                     sizeof(gl::Instance)};
  for (int f = 0; f < gl::kVertexFormatCount; ++f) {
    const gl::VertexLayout& layout = gl::LayoutOf(static_cast<VertexFormat>(f));
    SCOPED_TRACE("format " + std::to_string(f));
    EXPECT_EQ(static_cast<int>(layout.format), f);
    EXPECT_EQ(static_cast<std::size_t>(layout.stride), sizes[f]);
    EXPECT_EQ(layout.divisor, layout.format == VertexFormat::Instance ? 1u : 0u);
    std::size_t end = 0;
    for (const gl::VertexAttribute& a : layout.attributes) {
      EXPECT_EQ(a.offset, end) << a.name << " does not start where the one before it ends";
      end = a.offset + static_cast<std::size_t>(a.components) * sizeof(float);
    }
    EXPECT_EQ(end, sizes[f]);
  }
}

TEST_F(Layout, EveryShaderAttributeIsInTheTableAtItsLocationAndSize) {
  struct Case {
    const char* name;
    std::string vs, fs;
    std::set<VertexFormat> formats;
  };
  const std::string all =
      "#version 330 core\n#define WINDOWS 1\n#define TEXTURED 1\n#define SHADOW_TAPS 4\n#define FOG 1\n";
  const Case cases[] = {
      {"mesh",
       all + gl::shaders::kMeshVertex,
       all + gl::shaders::kMeshFragment,
       {VertexFormat::Mesh, VertexFormat::Instance}},
      {"shadow",
       gl::shaders::kShadowVertex,
       gl::shaders::kShadowFragment,
       {VertexFormat::Mesh, VertexFormat::Instance}},
      {"color", gl::shaders::kColorVertex, gl::shaders::kColorFragment, {VertexFormat::Color}},
      {"ui", gl::shaders::kUiVertex, gl::shaders::kUiFragment, {VertexFormat::Ui}},
  };
  std::set<std::string> used;  // format:name of every table entry some shader reads
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const GLuint program = gl::BuildProgram(c.vs.c_str(), c.fs.c_str(), error);
    ASSERT_NE(program, 0u) << error;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    EXPECT_GT(count, 0);
    for (GLint i = 0; i < count; ++i) {
      char name[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
      if (std::string(name).rfind("gl_", 0) == 0) continue;
      const GLint location = glGetAttribLocation(program, name);
      bool found = false;
      for (VertexFormat f : c.formats)
        for (const gl::VertexAttribute& a : gl::LayoutOf(f).attributes)
          if (std::string(a.name) == name) {
            found = true;
            EXPECT_EQ(static_cast<GLint>(a.location), location) << name;
            EXPECT_EQ(a.components, Components(type)) << name;
            used.insert(std::to_string(static_cast<int>(f)) + ":" + name);
          }
      EXPECT_TRUE(found) << name << " is read by the shader but has no entry in the table";
    }
    glDeleteProgram(program);
  }
  for (int f = 0; f < gl::kVertexFormatCount; ++f)
    for (const gl::VertexAttribute& a : gl::LayoutOf(static_cast<VertexFormat>(f)).attributes)
      EXPECT_TRUE(used.count(std::to_string(f) + ":" + a.name))
          << a.name << " of format " << f << " is read by no shader";
}

TEST_F(Layout, ApplyLayoutPointsEachAttributeAsTheTableSays) {
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  for (int f = 0; f < gl::kVertexFormatCount; ++f) {
    const gl::VertexLayout& layout = gl::LayoutOf(static_cast<VertexFormat>(f));
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t first = 256;
    gl::ApplyLayout(layout.format, first);
    for (const gl::VertexAttribute& a : layout.attributes) {
      SCOPED_TRACE(a.name);
      GLint enabled = 0, size = 0, stride = 0, divisor = -1;
      void* pointer = nullptr;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
      glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
      EXPECT_EQ(enabled, GL_TRUE);
      EXPECT_EQ(size, a.components);
      EXPECT_EQ(stride, layout.stride);
      EXPECT_EQ(static_cast<GLuint>(divisor), layout.divisor);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), first + a.offset);
    }
    glBindVertexArray(0);
    // A fresh array per format, so one format's attributes cannot stand in for another's.
    glDeleteVertexArrays(1, &vao);
    glGenVertexArrays(1, &vao);
  }
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(1, &vbo);
}

TEST_F(Layout, EveryMeshKindDrawsItsColourAtEachDetailLevel) {
  // The camera looks down at the thing, so flat kinds show too; the distances put a round
  // thing at its full, coarse and tiny mesh.
  Camera& cam = MakeCamera();
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({50.0f, 30.0f, 0.0f});
  cam.clearFlags = Camera::ClearFlags::SolidColor;
  cam.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int k = 0; k < kMeshKindCount; ++k) {
    const auto kind = static_cast<MeshKind>(k);
    SceneObject& o = Make(MeshKindName(kind));
    o.AddComponent<MeshRenderer>(kind, Vec4(1.0f, 0.1f, 0.0f, 1.0f));
    if (kind == MeshKind::Plane) o.GetTransform().SetLocalScale(Vec3(0.1f));
    std::int64_t lastTriangles = -1;
    // Distances where the bounds' radius covers 30, 10 and 4 pixels.
    const Mesh& mesh = BuiltinMesh(kind);
    const float radius = glm::length((mesh.boundsMax - mesh.boundsMin) * 0.5f) *
                         (kind == MeshKind::Plane ? 0.1f : 1.0f) * static_cast<float>(kHeight) * 0.5f /
                         std::tan(cam.fieldOfView * math::kDeg2Rad * 0.5f);
    for (const float distance : {radius / 30.0f, radius / 10.0f, radius / 4.0f}) {
      SCOPED_TRACE(std::string(MeshKindName(kind)) + " at " + std::to_string(distance) + " m");
      // Up and back along the view, 30 degrees down.
      cam.GetTransform().SetPosition(Vec3(0.0f, 0.5f, -0.866f) * distance);
      cam.GetTransform().SetEulerAngles({30.0f, 0.0f, 0.0f});
      if (kind == MeshKind::Quad) {
        cam.GetTransform().SetPosition({0.0f, 0.0f, -distance});
        cam.GetTransform().SetEulerAngles(kVec3Zero);
      }
      const FramePixels& p = Draw();
      const Vec3 c = Rgb(p, kWidth / 2, kHeight / 2);
      EXPECT_GT(c.x, 0.3f);
      EXPECT_GT(c.x, c.z * 2.0f) << "the background shows where the mesh should be";
      const std::int64_t triangles = render->LastFrame().triangles;
      const bool round = kind == MeshKind::Sphere || kind == MeshKind::Capsule || kind == MeshKind::Cylinder;
      if (round && lastTriangles >= 0) {
        EXPECT_LT(triangles, lastTriangles) << "no coarser mesh farther away";
      }
      lastTriangles = triangles;
    }
    o.SetActive(false);
  }
}

}  // namespace
}  // namespace vigil::test
