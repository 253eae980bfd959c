// The interface pass: images (simple, sliced, filled) and texts over the finished scene, in
// the same bottom-to-top order that hit testing walks from the top.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/gl_backend.h"
#include "platform/render/gl_internal.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_system.h"

namespace vigil {

namespace {

// One code point from UTF-8; bad bytes read as '?'.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
  // Callers keep i below s.size(). At least one byte is consumed here, so a loop that runs to the
  // string's end keeps moving even through bad input.
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return '?';
  // The shift leaves just the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 continuation
  // bytes. Bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
  std::uint32_t cp = c & (0x3Fu >> extra);
  for (int k = 0; k < extra; ++k) {
    // A byte that is not a continuation stays unread, so the next call decodes it as a character
    // of its own. The size test comes first, so a sequence cut off at the end of the string reads
    // nothing past it.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
    cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
  }
  return cp;
}

// Index into FontAtlas::chars. Code points outside the baked range and the control codes 127 to
// 159 fall back to '?', so layout and drawing can index the table without a check of their own.
int GlyphIndex(std::uint32_t cp) {
  if (cp < gl::kFirstChar || cp >= gl::kFirstChar + gl::kCharCount || (cp >= 127 && cp < 160)) cp = '?';
  return static_cast<int>(cp) - gl::kFirstChar;
}

// A screen rectangle in pixels with y up; uvMin belongs to the min corner. A uv pair may run
// backwards, as it does for glyphs, whose atlas rows go down.
struct Quad {
  Vec2 min, max, uvMin, uvMax;
};

// Clips a quad to a rectangle, cutting its texture coordinates with it. False when nothing is left.
bool Clip(Quad& q, const Vec2& lo, const Vec2& hi) {
  const Vec2 size = q.max - q.min;
  // Also keeps the divisions by size below away from zero.
  if (size.x <= 0.0f || size.y <= 0.0f) return false;
  const Vec2 nmin = glm::max(q.min, lo), nmax = glm::min(q.max, hi);
  if (nmin.x >= nmax.x || nmin.y >= nmax.y) return false;
  const Vec2 duv = q.uvMax - q.uvMin;
  // The kept part as fractions of the old size. A quad over x 0 to 10 with u 0 to 1, clipped at x
  // = 2, gets a.x = 0.2 and so starts at u = 0.2.
  const Vec2 a = (nmin - q.min) / size, b = (nmax - q.min) / size;
  q = {nmin, nmax, q.uvMin + duv * a, q.uvMin + duv * b};
  return true;
}

// Two triangles that share the min-max diagonal, written out as six vertices because the pass
// draws without an index buffer.
void PushQuad(std::vector<gl::UiVertex>& out, const Quad& q, const Vec4& c) {
  out.push_back({{q.min.x, q.min.y}, {q.uvMin.x, q.uvMin.y}, c});
  out.push_back({{q.max.x, q.min.y}, {q.uvMax.x, q.uvMin.y}, c});
  out.push_back({{q.max.x, q.max.y}, {q.uvMax.x, q.uvMax.y}, c});
  out.push_back({{q.min.x, q.min.y}, {q.uvMin.x, q.uvMin.y}, c});
  out.push_back({{q.max.x, q.max.y}, {q.uvMax.x, q.uvMax.y}, c});
  out.push_back({{q.min.x, q.max.y}, {q.uvMin.x, q.uvMax.y}, c});
}

}  // namespace

gl::FontAtlas* GlBackend::Impl::Font(int pixelHeight) {
  pixelHeight = std::clamp(pixelHeight, 4, 256);
  if (auto it = fonts.find(pixelHeight); it != fonts.end()) return it->second.get();
  if (fontFile.empty()) {
    std::ifstream in(gl::kFontPath, std::ios::binary);
    fontFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (fontFile.empty()) {
      if (!fontMissingLogged)
        Log::Error(std::string("Cannot read the font ").append(gl::kFontPath).append("; texts are not drawn"));
      fontMissingLogged = true;
      return nullptr;
    }
  }
  auto atlas = std::make_unique<gl::FontAtlas>();
  atlas->size = pixelHeight;
  int side = 128;
  std::vector<unsigned char> bitmap;
  for (; side <= 4096; side *= 2) {
    bitmap.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    if (stbtt_BakeFontBitmap(fontFile.data(), 0, static_cast<float>(pixelHeight), bitmap.data(), side, side,
                             gl::kFirstChar, gl::kCharCount, atlas->chars) > 0)
      break;
  }
  if (side > 4096) return nullptr;
  atlas->side = side;
  stbtt_fontinfo info;
  stbtt_InitFont(&info, fontFile.data(), 0);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelHeight));
  atlas->ascent = static_cast<float>(asc) * scale;
  atlas->descent = static_cast<float>(desc) * scale;
  atlas->lineGap = static_cast<float>(gap) * scale;
  glGenTextures(1, &atlas->texture);
  glBindTexture(GL_TEXTURE_2D, atlas->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
  // WebGL has no swizzle: the coverage is spelled out as white with that alpha.
  std::vector<unsigned char> rgba(bitmap.size() * 4, 255);
  for (std::size_t i = 0; i < bitmap.size(); ++i) rgba[i * 4 + 3] = bitmap[i];
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#else
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
#endif
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#ifndef __EMSCRIPTEN__
  // Coverage in red reads as white with that alpha, so text shares the image shader.
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
  gl::FontAtlas* raw = atlas.get();
  fonts.emplace(pixelHeight, std::move(atlas));
  return raw;
}

void GlBackend::Impl::DrawInterface(const Scene& scene, int width, int height, RenderStats& stats) {
  CollectUiDrawList(scene, uiList);
  if (uiList.empty()) return;
  uiVertices.clear();
  // Runs of vertices that share a texture; a new texture starts a new call.
  struct Run {
    GLuint texture;
    std::size_t first, count;
  };
  thread_local std::vector<Run> runs;
  runs.clear();
  auto begin = [&](GLuint tex) {
    if (runs.empty() || runs.back().texture != tex) runs.push_back({tex, uiVertices.size(), 0});
  };
  auto end = [&]() { runs.back().count = uiVertices.size() - runs.back().first; };

  for (const UiDrawEntry& e : uiList) {
    const SceneObject& o = *e.object;
    const float scale = e.canvas->ScaleFactor();
    const Rect r = ui_detail::CanvasRectOf(ui_detail::FrameOf(o));
    const Vec2 lo = r.min * scale, hi = r.Max() * scale;
    const Button* button = o.GetComponent<Button>();
    const Vec4 tint = button ? button->CurrentTint() : Vec4(1.0f);
    for (const auto& c : o.Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (const auto* img = dynamic_cast<const Image*>(c.get())) {
        const Vec4 color = img->color * tint;
        if (color.w <= 0.0f || !(hi.x > lo.x && hi.y > lo.y)) continue;
        const Sprite& sp = img->sprite;
        const GLuint tex = TextureFor(sp.texture);
        const Vec2 texSize = sp.HasTexture() ? Vec2(static_cast<float>(std::max(sp.texture->width, 1)),
                                                    static_cast<float>(std::max(sp.texture->height, 1)))
                                             : Vec2(1.0f);
        const Vec2 rectSize = (sp.rectSize.x > 0.0f && sp.rectSize.y > 0.0f) ? sp.rectSize : texSize;
        const Vec2 uv0 = sp.rectMin / texSize, uv1 = (sp.rectMin + rectSize) / texSize;
        begin(tex);
        if (img->type == Image::Type::Sliced && sp.HasTexture()) {
          // Nine pieces: the corners keep their size (in canvas units), edges stretch one way.
          const Vec4 b = sp.border;
          const float xs[4] = {lo.x, std::min(lo.x + b.x * scale, hi.x), std::max(hi.x - b.z * scale, lo.x), hi.x};
          const float ys[4] = {lo.y, std::min(lo.y + b.y * scale, hi.y), std::max(hi.y - b.w * scale, lo.y), hi.y};
          const float us[4] = {uv0.x, uv0.x + b.x / texSize.x, uv1.x - b.z / texSize.x, uv1.x};
          const float vs[4] = {uv0.y, uv0.y + b.y / texSize.y, uv1.y - b.w / texSize.y, uv1.y};
          for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
              if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
                PushQuad(uiVertices, {{xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}},
                         color);
        } else if (img->type == Image::Type::Filled && img->fillMethod == Image::FillMethod::Radial360) {
          // A fan from the centre, clockwise from the top, cut at the fill amount.
          const float amount = img->FillAmount();
          const int steps = std::max(1, static_cast<int>(std::ceil(amount * 48.0f)));
          const Vec2 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f, uvc = (uv0 + uv1) * 0.5f,
                     uvh = (uv1 - uv0) * 0.5f;
          for (int s = 0; s < steps && amount > 0.0f; ++s) {
            const float a0 = amount * static_cast<float>(s) / static_cast<float>(steps) * 2.0f * math::kPi;
            const float a1 = amount * static_cast<float>(s + 1) / static_cast<float>(steps) * 2.0f * math::kPi;
            // A square's edge, not a circle's, so the corners fill too.
            auto edge = [](float a) {
              const Vec2 d{std::sin(a), std::cos(a)};
              return d / std::max(std::fabs(d.x), std::fabs(d.y));
            };
            const Vec2 e0 = edge(a0), e1 = edge(a1);
            uiVertices.push_back({centre, uvc, color});
            uiVertices.push_back({centre + half * e0, uvc + uvh * e0, color});
            uiVertices.push_back({centre + half * e1, uvc + uvh * e1, color});
          }
        } else {
          Quad q{lo, hi, uv0, uv1};
          if (img->type == Image::Type::Filled) {
            const float a = img->FillAmount();
            if (img->fillMethod == Image::FillMethod::Horizontal) {
              q.max.x = lo.x + (hi.x - lo.x) * a;
              q.uvMax.x = uv0.x + (uv1.x - uv0.x) * a;
            } else {
              q.max.y = lo.y + (hi.y - lo.y) * a;
              q.uvMax.y = uv0.y + (uv1.y - uv0.y) * a;
            }
          }
          if (q.max.x > q.min.x && q.max.y > q.min.y) PushQuad(uiVertices, q, color);
        }
        end();
      } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
        const Vec4 color = text->color * tint;
        if (text->text.empty() || color.w <= 0.0f || !(hi.x > lo.x && hi.y > lo.y)) continue;
        gl::FontAtlas* font = Font(static_cast<int>(std::lround(static_cast<float>(text->fontSize) * scale)));
        if (!font) continue;
        begin(font->texture);
        // Lay out in lines that wrap at word breaks inside the rectangle's width.
        const float width = hi.x - lo.x;
        const float lineHeight = font->ascent - font->descent + font->lineGap;
        thread_local std::vector<std::pair<std::size_t, std::size_t>> lines;  // byte ranges
        thread_local std::vector<float> lineWidths;
        lines.clear();
        lineWidths.clear();
        const std::string& s = text->text;
        std::size_t lineStart = 0, lastBreak = std::string::npos;
        float x = 0.0f, widthAtBreak = 0.0f;
        for (std::size_t i = 0; i < s.size();) {
          const std::size_t at = i;
          const std::uint32_t cp = NextCodePoint(s, i);
          if (cp == '\n') {
            lines.push_back({lineStart, at});
            lineWidths.push_back(x);
            lineStart = i;
            x = 0.0f;
            lastBreak = std::string::npos;
            continue;
          }
          if (cp == ' ') {
            lastBreak = at;
            widthAtBreak = x;
          }
          const float adv = font->chars[GlyphIndex(cp)].xadvance;
          if (x + adv > width && x > 0.0f && lastBreak != std::string::npos && lastBreak > lineStart) {
            lines.push_back({lineStart, lastBreak});
            lineWidths.push_back(widthAtBreak);
            i = lastBreak + 1;
            lineStart = i;
            x = 0.0f;
            lastBreak = std::string::npos;
            continue;
          }
          x += adv;
        }
        lines.push_back({lineStart, s.size()});
        lineWidths.push_back(x);
        const float blockHeight = lineHeight * static_cast<float>(lines.size()) - font->lineGap;
        const int align = static_cast<int>(text->alignment);
        const int column = align % 3, row = align / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
        float top = hi.y;
        if (row == 1) top = (lo.y + hi.y) * 0.5f + blockHeight * 0.5f;
        if (row == 2) top = lo.y + blockHeight;
        // A soft dark shadow under light text keeps it readable over a bright sky or roof.
        const bool shadow = color.x + color.y + color.z > 1.5f;
        const Vec2 shadowOffset(std::max(1.0f, 1.5f * scale), -std::max(1.0f, 1.5f * scale));
        const Vec4 shadowColor(0.0f, 0.0f, 0.0f, 0.55f * color.w);
        for (int pass = shadow ? 0 : 1; pass < 2; ++pass)
          for (std::size_t li = 0; li < lines.size(); ++li) {
            float penX = lo.x;
            if (column == 1) penX = (lo.x + hi.x) * 0.5f - lineWidths[li] * 0.5f;
            if (column == 2) penX = hi.x - lineWidths[li];
            const float baseline = top - font->ascent - lineHeight * static_cast<float>(li);
            // stb bakes with y down from the baseline; our screen has y up.
            float bx = 0.0f, by = 0.0f;
            for (std::size_t i = lines[li].first; i < lines[li].second;) {
              const std::uint32_t cp = NextCodePoint(s, i);
              stbtt_aligned_quad g;
              stbtt_GetBakedQuad(font->chars, font->side, font->side, GlyphIndex(cp), &bx, &by, &g, 1);
              Quad q{{penX + g.x0, baseline - g.y1}, {penX + g.x1, baseline - g.y0}, {g.s0, g.t1}, {g.s1, g.t0}};
              if (pass == 0) {
                q.min += shadowOffset;
                q.max += shadowOffset;
              }
              const Vec2 clipLo = pass == 0 ? lo + Vec2(0.0f, shadowOffset.y) : lo;
              const Vec2 clipHi = pass == 0 ? hi + Vec2(shadowOffset.x, 0.0f) : hi;
              if (Clip(q, clipLo, clipHi)) PushQuad(uiVertices, q, pass == 0 ? shadowColor : color);
            }
          }
        end();
      }
    }
    // The keyboard and gamepad focus: a white frame just outside the button.
    if (button && button->ShowsFocus() && hi.x > lo.x && hi.y > lo.y) {
      const float w = std::max(2.0f, 3.0f * scale), g = 2.0f * scale;
      const Vec2 a = lo - Vec2(g + w), b = hi + Vec2(g + w);
      const Vec4 white(1.0f, 1.0f, 1.0f, 0.95f);
      begin(TextureFor(nullptr));
      PushQuad(uiVertices, {{a.x, a.y}, {b.x, a.y + w}, {0, 0}, {1, 1}}, white);
      PushQuad(uiVertices, {{a.x, b.y - w}, {b.x, b.y}, {0, 0}, {1, 1}}, white);
      PushQuad(uiVertices, {{a.x, a.y + w}, {a.x + w, b.y - w}, {0, 0}, {1, 1}}, white);
      PushQuad(uiVertices, {{b.x - w, a.y + w}, {b.x, b.y - w}, {0, 0}, {1, 1}}, white);
      end();
    }
  }
  if (uiVertices.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const gl::Program* p : {&uiColorProgram, &uiProgram}) {
    glUseProgram(p->id);
    glUniform2f(p->Loc("uScreen"), static_cast<float>(width), static_cast<float>(height));
  }
  glUniform1i(uiProgram.Loc("uTexture"), 0);
  GLuint inUse = uiProgram.id;
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  const std::size_t bytes = uiVertices.size() * sizeof(gl::UiVertex);
  if (bytes > uiBytes) uiBytes = std::max(bytes, uiBytes * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiBytes), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVertices.data());
  for (const Run& run : runs) {
    if (!run.count) continue;
    const GLuint program = run.texture == whiteTexture ? uiColorProgram.id : uiProgram.id;
    if (program != inUse) glUseProgram(inUse = program);
    glBindTexture(GL_TEXTURE_2D, run.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    ++stats.drawCalls;
    stats.triangles += static_cast<std::int64_t>(run.count / 3);
  }
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace vigil
