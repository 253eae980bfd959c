// What the quality table changes in the drawn picture.
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "platform/render/render_quality.h"

namespace vigil::test {
namespace {

class Quality : public GlScene {};

TEST_F(Quality, AThingBetweenTwoLevelsDrawDistancesShowsOnlyAtTheFartherLevel) {
  Camera& cam = MakeCamera();
  cam.clearFlags = Camera::ClearFlags::SolidColor;
  cam.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
  cam.farClipPlane = 5000.0f;
  cam.fog = false;
  Make("Sun").AddComponent<Light>().GetTransform().SetEulerAngles({50.0f, 30.0f, 0.0f});
  for (int q = 0; q + 1 < kQualityLevels; ++q) {
    SCOPED_TRACE(q);
    const float between =
        (QualitySettingsFor(q).drawDistance + std::min(QualitySettingsFor(q + 1).drawDistance, 4000.0f)) * 0.5f;
    SceneObject& o = Make("Far", {0.0f, 0.0f, between});
    o.GetTransform().SetLocalScale(Vec3(between * 0.2f));
    o.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    render->SetQualityLevel(q);
    EXPECT_LT(Rgb(Draw(), kWidth / 2, kHeight / 2).x, 0.1f) << "drawn beyond the level's distance";
    render->SetQualityLevel(q + 1);
    EXPECT_GT(Rgb(Draw(), kWidth / 2, kHeight / 2).x, 0.3f) << "not drawn inside the next level's distance";
    o.SetActive(false);
  }
}

}  // namespace
}  // namespace vigil::test
