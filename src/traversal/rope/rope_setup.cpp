#include "traversal/rope/rope_setup.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/scene.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "traversal/rope/ax_grappling_rope_ui.h"
#include "traversal/rope/ax_screen_crosshair.h"

namespace vigil {

namespace {

// Signed distance from a texel to an axis-aligned box (negative inside).
float BoxDistance(float x, float y, float cx, float cy, float hx, float hy) {
  const float dx = std::abs(x - cx) - hx;
  const float dy = std::abs(y - cy) - hy;
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  // One term at most is non-zero. With half sizes 8 and 2, a point 10 across and 3 down from the
  // centre gives dx 2, dy 1 and distance 2.24; the centre itself gives -8 and -2, so -2, the way
  // to the nearest side.
  return outside + std::min(std::max(dx, dy), 0.0f);
}

// A white mark with a dark outline on a clear square, from a signed distance: the image's
// tint colours the mark and leaves the outline dark, so it reads on sky and walls alike.
template <class Distance>
std::shared_ptr<const Texture> OutlinedMark(const char* name, int size, float outline, Distance distance) {
  auto tex = std::make_shared<Texture>();
  tex->name = name;
  tex->width = tex->height = size;
  // Widened before multiplying, so a large size cannot overflow int.
  tex->rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4u);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sampled at the texel's centre, which keeps a shape centred on size / 2 symmetrical.
      const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const float mark = std::clamp(0.5f - d, 0.0f, 1.0f);                    // one texel of smoothing
      // With an outline of 2.5 the cover holds at 0.85 up to d = 2 and fades to nothing at d = 3.
      const float edge = std::clamp(outline + 0.5f - d, 0.0f, 1.0f) * 0.85f;  // the outline's cover
      const float grey = 0.06f + 0.94f * mark;
      // The larger cover wins: the mark's inside is fully opaque, the outline stays at 0.85, and
      // at d = 0 the mark's half cover does not thin the rim.
      const float alpha = std::max(mark, edge);
      std::uint8_t* px =
          &tex->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4u];
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(std::lround(grey * 255.0f));
      px[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
    }
  }
  return tex;
}

// Four ticks around a clear gap, so the target under the centre stays visible.
std::shared_ptr<const Texture> CrosshairTicks() {
  static const std::shared_ptr<const Texture> tex = OutlinedMark("CrosshairTicks", 64, 2.5f, [](float x, float y) {
    // The right tick spans x 43 to 59 and y 30 to 34. Its outline ends at 62, inside the 64
    // texels; a larger outer or outline could be cut off at the border.
    constexpr float c = 32.0f, inner = 11.0f, outer = 27.0f, half = 2.0f;
    constexpr float mid = (inner + outer) * 0.5f, len = (outer - inner) * 0.5f;
    // The smallest of the four distances is the distance to their union, so one outline runs round
    // each tick.
    return std::min(std::min(BoxDistance(x, y, c + mid, c, len, half), BoxDistance(x, y, c - mid, c, len, half)),
                    std::min(BoxDistance(x, y, c, c + mid, half, len), BoxDistance(x, y, c, c - mid, half, len)));
  });
  return tex;
}

std::shared_ptr<const Texture> CrosshairDot() {
  static const std::shared_ptr<const Texture> tex =
      OutlinedMark("CrosshairDot", 32, 2.5f, [](float x, float y) { return std::hypot(x - 16.0f, y - 16.0f) - 3.5f; });
  return tex;
}

}  // namespace

GrapplingRopeRig AddGrapplingRopeParts(SceneObject& player, axGrapplingRope& rope) {
  GrapplingRopeRig rig;
  rig.rope = &rope;
  rig.headTrack = player.GetComponent<HeadTrack>();
  // A head track already on the player is kept, with its settings, rather than doubled.
  if (!rig.headTrack) rig.headTrack = &player.AddComponent<HeadTrack>();
  SceneObject& ropeObject = player.GetScene().CreateSceneObject("GrapplingRope", &player);
  rig.line = &ropeObject.AddComponent<LineRenderer>();
  rig.line->startColor = rig.line->endColor = {0.12f, 0.11f, 0.10f, 1.0f};
  rig.springRope = &ropeObject.AddComponent<axSpringRope>();
  rig.audioSource = &ropeObject.AddComponent<AudioSource>();
  // The source must stay silent until a rope sound is asked for.
  rig.audioSource->playOnAwake = false;
  rope.springRope = rig.springRope;
  return rig;
}

GrapplingRopeHud AddGrapplingRopeHud(SceneObject& parent) {
  Scene& scene = parent.GetScene();
  GrapplingRopeHud hud;

  // The crosshair object stays active (the rope finds it in the scene); its marker images
  // show only while aiming, the target white on a valid target and red otherwise. Images
  // are switched rather than objects: no hierarchy walk in the frame aiming starts.
  SceneObject& crosshairObject = scene.CreateSceneObject("ScreenCrosshair", &parent);
  crosshairObject.AddComponent<RectTransform>().StretchToParent();
  SceneObject& center = scene.CreateSceneObject("AimCenter", &crosshairObject);
  hud.aimCenter = &center.AddComponent<RectTransform>();
  hud.aimCenter->sizeDelta = {24.0f, 24.0f};
  hud.aimCenterImage = &center.AddComponent<Image>(Sprite("CrosshairDot", CrosshairDot()));
  hud.aimCenterImage->raycastTarget = false;
  SceneObject& target = scene.CreateSceneObject("AimTarget", &crosshairObject);
  hud.aimTarget = &target.AddComponent<RectTransform>();
  hud.aimTarget->sizeDelta = {48.0f, 48.0f};
  hud.aimTargetImage = &target.AddComponent<Image>(Sprite("CrosshairTicks", CrosshairTicks()));
  hud.aimTargetImage->raycastTarget = false;
  hud.crosshair = &crosshairObject.AddComponent<axScreenCrosshair>();
  hud.crosshair->aimCenter = hud.aimCenter;
  hud.crosshair->aimTarget = hud.aimTarget;
  const Handle<Image> centerRef = hud.aimCenterImage;
  const Handle<Image> targetRef = hud.aimTargetImage;
  const auto show = [centerRef, targetRef](bool shown) {
    if (Image* i = centerRef.Get()) i->SetEnabled(shown);
    if (Image* i = targetRef.Get()) i->SetEnabled(shown);
  };
  const auto tint = [centerRef, targetRef](Vec4 color) {
    if (Image* i = centerRef.Get()) i->color = color;
    if (Image* i = targetRef.Get()) i->color = color;
  };
  show(false);
  hud.crosshair->onEnableAim.AddListener([show, tint] {
    show(true);
    tint(kCrosshairValidColor);
  });
  hud.crosshair->onDisableAim.AddListener([show] { show(false); });
  hud.crosshair->onCheckvalidAim.AddListener([tint] { tint(kCrosshairValidColor); });
  hud.crosshair->onCheckInvalidAim.AddListener([tint] { tint(kCrosshairInvalidColor); });

  SceneObject& displayObject = scene.CreateSceneObject("GrapplingRopeUI", &parent);
  // Spans the HUD, so the panel's corner is the screen's and not a box round the centre.
  displayObject.AddComponent<RectTransform>().StretchToParent();
  SceneObject& background = scene.CreateSceneObject("Background", &displayObject);
  RectTransform& panel = background.AddComponent<RectTransform>();
  // Bottom right, just over the rope button of the touch arc and clear of the crosshair, the
  // other action buttons and the map.
  panel.anchorMin = panel.anchorMax = {1.0f, 0.0f};
  panel.pivot = {1.0f, 0.0f};
  panel.anchoredPosition = {-96.0f, 330.0f};
  panel.sizeDelta = {136.0f, 56.0f};
  background.AddComponent<Image>().color = {0.0f, 0.0f, 0.0f, 0.5f};
  SceneObject& textObject = scene.CreateSceneObject("Amount", &background);
  textObject.AddComponent<RectTransform>().StretchToParent(8.0f, 4.0f, 8.0f, 4.0f);
  hud.amountText = &textObject.AddComponent<Text>();
  hud.amountText->fontSize = 32;
  hud.amountText->alignment = Text::Alignment::MiddleCenter;
  background.SetActive(false);
  hud.display = &displayObject.AddComponent<axGrapplingRopeUI>();
  hud.display->background = &background;
  hud.display->amountText = hud.amountText;
  hud.displayBackground = &background;
  return hud;
}

}  // namespace vigil
