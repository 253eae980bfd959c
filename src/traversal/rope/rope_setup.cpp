#include "traversal/rope/rope_setup.h"

#include "platform/core/scene.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "traversal/rope/ax_grappling_rope_ui.h"
#include "traversal/rope/ax_screen_crosshair.h"

namespace vigil {

GrapplingRopeRig AddGrapplingRopeParts(SceneObject& player, axGrapplingRope& rope) {
  GrapplingRopeRig rig;
  rig.rope = &rope;
  rig.headTrack = player.GetComponent<HeadTrack>();
  if (!rig.headTrack) rig.headTrack = &player.AddComponent<HeadTrack>();
  SceneObject& ropeObject = player.GetScene().CreateSceneObject("GrapplingRope", &player);
  rig.line = &ropeObject.AddComponent<LineRenderer>();
  rig.line->startColor = rig.line->endColor = {0.12f, 0.11f, 0.10f, 1.0f};
  rig.springRope = &ropeObject.AddComponent<axSpringRope>();
  rig.audioSource = &ropeObject.AddComponent<AudioSource>();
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
  hud.aimCenterImage = &center.AddComponent<Image>();
  SceneObject& target = scene.CreateSceneObject("AimTarget", &crosshairObject);
  hud.aimTarget = &target.AddComponent<RectTransform>();
  hud.aimTarget->sizeDelta = {48.0f, 48.0f};
  hud.aimTargetImage = &target.AddComponent<Image>();
  hud.crosshair = &crosshairObject.AddComponent<axScreenCrosshair>();
  hud.crosshair->aimCenter = hud.aimCenter;
  hud.crosshair->aimTarget = hud.aimTarget;
  const Handle<Image> centerRef = hud.aimCenterImage;
  const Handle<Image> targetRef = hud.aimTargetImage;
  const auto show = [centerRef, targetRef](bool shown) {
    if (Image* i = centerRef.Get()) i->SetEnabled(shown);
    if (Image* i = targetRef.Get()) i->SetEnabled(shown);
  };
  const auto tint = [targetRef](Vec4 color) {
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
  displayObject.AddComponent<RectTransform>();
  SceneObject& background = scene.CreateSceneObject("Background", &displayObject);
  RectTransform& panel = background.AddComponent<RectTransform>();
  panel.anchorMin = panel.anchorMax = {1.0f, 1.0f};
  panel.pivot = {1.0f, 1.0f};
  panel.anchoredPosition = {-24.0f, -24.0f};
  panel.sizeDelta = {160.0f, 56.0f};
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
