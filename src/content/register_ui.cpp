// Interface widgets.
#include "content/component_registry.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_panel.h"

namespace vigil::content {
namespace {

// Looks the name up among the nine combinations of row and column. The match is exact, so
// "upperleft" is refused, and `out` changes only on a match.
bool ReadAlignment(const Json& j, LoadContext& ctx, const std::string& p, Text::Alignment& out) {
  static const std::pair<const char*, Text::Alignment> kNames[] = {
      {"UpperLeft", Text::Alignment::UpperLeft},       {"UpperCenter", Text::Alignment::UpperCenter},
      {"UpperRight", Text::Alignment::UpperRight},     {"MiddleLeft", Text::Alignment::MiddleLeft},
      {"MiddleCenter", Text::Alignment::MiddleCenter}, {"MiddleRight", Text::Alignment::MiddleRight},
      {"LowerLeft", Text::Alignment::LowerLeft},       {"LowerCenter", Text::Alignment::LowerCenter},
      {"LowerRight", Text::Alignment::LowerRight}};
  std::string name;
  if (!ReadString(j, ctx, p, name)) return false;
  for (const auto& [n, a] : kNames)
    if (name == n) {
      out = a;
      return true;
    }
  // Gives the first and last name as a hint to the pattern instead of listing all nine.
  return ctx.Fail(p, "'" + name + "' is not an alignment (UpperLeft ... LowerRight)");
}

}  // namespace

void RegisterUiComponents(ComponentRegistry& r) {
  r.Add<Canvas>("Canvas").Int("sortingOrder", &Canvas::sortingOrder, -32768, 32767);
  r.Add<CanvasScaler>("CanvasScaler")
      .Vector2("referenceResolution", &CanvasScaler::referenceResolution)
      .Float("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight, 0.0, 1.0);
  r.Add<RectTransform>("RectTransform")
      .Vector2("anchorMin", &RectTransform::anchorMin)
      .Vector2("anchorMax", &RectTransform::anchorMax)
      .Vector2("pivot", &RectTransform::pivot)
      .Vector2("anchoredPosition", &RectTransform::anchoredPosition)
      .Vector2("sizeDelta", &RectTransform::sizeDelta)
      .Field("stretch", [](RectTransform& t, const Json& j, LoadContext& ctx, const std::string& p) {
        bool stretch = false;
        if (!ReadBool(j, ctx, p, stretch)) return false;
        if (stretch) t.StretchToParent();
        return true;
      });
  r.Add<Text>("Text")
      .String("text", &Text::text)
      .Int("fontSize", &Text::fontSize, 1, 400)
      .Color("color", &Text::color)
      .Bool("raycastTarget", &Text::raycastTarget)
      .Field("alignment", [](Text& t, const Json& j, LoadContext& ctx, const std::string& p) {
        return ReadAlignment(j, ctx, p, t.alignment);
      });
  r.Add<Image>("Image")
      .Color("color", &Image::color)
      .Bool("raycastTarget", &Image::raycastTarget)
      .Field("filled",
             [](Image& i, const Json& j, LoadContext& ctx, const std::string& p) {
               bool filled = false;
               if (!ReadBool(j, ctx, p, filled)) return false;
               i.type = filled ? Image::Type::Filled : Image::Type::Simple;
               return true;
             })
      .Field("fillAmount", [](Image& i, const Json& j, LoadContext& ctx, const std::string& p) {
        float v = 0;
        if (!ReadFloat(j, ctx, p, v, 0.0, 1.0)) return false;
        i.SetFillAmount(v);
        return true;
      });
  r.Add<Button>("Button")
      .Bool("interactable", &Button::interactable)
      .Bool("clickSound", &Button::clickSound)
      // Multiplied into the button's picture while held: above 1 lightens a dark face.
      .Field("pressedTint",
             [](Button& b, const Json& j, LoadContext& ctx, const std::string& p) {
               float c[4] = {1, 1, 1, 1};
               if (!j.is_array() || (j.size() != 3 && j.size() != 4))
                 return ctx.Fail(p, "expected a tint [r, g, b] or [r, g, b, a] of 0 to 4 each");
               for (std::size_t i = 0; i < j.size(); ++i)
                 if (!ReadFloat(j[i], ctx, p + "[" + std::to_string(i) + "]", c[i], 0.0, 4.0)) return false;
               b.pressedColor = Vec4(c[0], c[1], c[2], c[3]);
               return true;
             })
      .Calls("onClick", &Button::onClick);
  r.Add<OnScreenButton>("OnScreenButton").String("buttonName", &OnScreenButton::buttonName);
  r.Add<TouchOnly>("TouchOnly");
  r.Add<UiPanel>("UiPanel").String("mainButton", &UiPanel::mainButton).String("backButton", &UiPanel::backButton);
}

}  // namespace vigil::content
