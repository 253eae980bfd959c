#include "hud/hud_combat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game_flow/game_controller.h"
#include "platform/audio/audio_clip_library.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace vigil {

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// Map colours: the city's blocks dark, the streets lighter, buildings pale with a rim.
// Nearly opaque, so lamp posts and the sky do not show through and muddle it.
constexpr Rgba kMapGround{13, 22, 34, 238};
constexpr Rgba kMapStreet{52, 64, 82, 246};
constexpr Rgba kMapLane{118, 112, 78, 250};
constexpr Rgba kMapBuilding{150, 168, 188, 255};
constexpr Rgba kMapRim{86, 100, 118, 255};

void Put(Texture& t, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x)) * 4;
  t.rgba[i] = c.r;
  t.rgba[i + 1] = c.g;
  t.rgba[i + 2] = c.b;
  t.rgba[i + 3] = c.a;
}

// Inside a triangle (either winding), with no branches.
bool InTriangleMask(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
  auto cross = [](const Vec2& o, const Vec2& u, const Vec2& v) {
    return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
  };
  const float d1 = cross(p, a, b), d2 = cross(p, b, c), d3 = cross(p, c, a);
  const bool neg = (d1 < 0.0f) | (d2 < 0.0f) | (d3 < 0.0f), pos = (d1 > 0.0f) | (d2 > 0.0f) | (d3 > 0.0f);
  return !(neg & pos);
}

// An arrowhead with a notch at its back, pointing along `f`, scaled about the centre: its
// corners, worked out once per drawing rather than for every sample.
struct Arrow {
  Vec2 tip, back, left, right;
  Arrow(const Vec2& centre, const Vec2& f, float scale) {
    const Vec2 r(f.y, -f.x);
    tip = centre + f * (13.0f * scale);
    back = centre - f * (4.0f * scale);
    left = centre - f * (10.0f * scale) - r * (10.0f * scale);
    right = centre - f * (10.0f * scale) + r * (10.0f * scale);
  }
  // 1 inside, 0 outside, both halves always tested.
  int ContainsMask(const Vec2& p) const {
    return static_cast<int>(InTriangleMask(p, tip, left, back)) | static_cast<int>(InTriangleMask(p, tip, back, right));
  }
};

std::shared_ptr<Texture> MakeDot() {
  constexpr int kSide = 16;
  auto t = std::make_shared<Texture>();
  t->name = "hud_map_dot";
  t->width = t->height = kSide;
  t->rgba.assign(kSide * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5f - kSide / 2.0f, static_cast<float>(y) + 0.5f - kSide / 2.0f);
      // White core, dark rim, soft edge.
      const float a = std::clamp(7.5f - d, 0.0f, 1.0f);
      const std::uint8_t v = d < 5.0f ? 255 : 30;
      Put(*t, x, y, {v, v, v, static_cast<std::uint8_t>(a * 255.0f)});
    }
  return t;
}

// Clear in the middle, strongest at the edges and corners.
std::shared_ptr<Texture> MakeEdgeGlow() {
  constexpr int kW = 64, kH = 36;
  auto t = std::make_shared<Texture>();
  t->name = "hud_hurt_edge";
  t->width = kW;
  t->height = kH;
  t->rgba.assign(kW * kH * 4, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float u = std::fabs((static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f);
      const float v = std::fabs((static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f);
      const float edge = std::max(u, v) * 0.6f + std::hypot(u, v) * 0.4f;
      const float a = std::clamp((edge - 0.55f) / 0.45f, 0.0f, 1.0f);
      Put(*t, x, y, {255, 255, 255, static_cast<std::uint8_t>(a * a * 255.0f)});
    }
  return t;
}

Image& MakeWidget(Scene& scene, SceneObject& parent, const std::string& name, Vec2 size) {
  SceneObject& o = scene.CreateSceneObject(name, &parent);
  auto& rt = o.AddComponent<RectTransform>();
  rt.sizeDelta = size;
  auto& img = o.AddComponent<Image>();
  img.raycastTarget = false;
  return img;
}

RectTransform* RectOf(const Image* img) { return img ? img->GetSceneObject().GetComponent<RectTransform>() : nullptr; }

}  // namespace

namespace hud {

namespace {

std::shared_ptr<const Texture> MakeArrowAtlas() {
  auto t = std::make_shared<Texture>();
  t->name = "hud_arrows";
  t->width = kArrowSide * kArrowFrames;
  t->height = kArrowSide;
  t->rgba.assign(static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4, 0);
  constexpr int kSamples = 3;
  constexpr int kRowSamples = kArrowSide * kSamples;
  const Vec2 centre(kArrowSide / 2.0f, kArrowSide / 2.0f);
  // The samples of one row of texels are tested together, with no branches, so the compiler
  // can test several at once; each sample's arithmetic is the same as testing it alone.
  std::array<float, kRowSamples> sampleX{};
  for (int i = 0; i < kRowSamples; ++i)
    sampleX[static_cast<std::size_t>(i)] =
        static_cast<float>(i / kSamples) + (static_cast<float>(i % kSamples) + 0.5f) / kSamples;
  for (int k = 0; k < kArrowFrames; ++k) {
    const float a = static_cast<float>(k) * 2.0f * math::kPi / kArrowFrames;
    const Vec2 f(std::sin(a), std::cos(a));
    const Arrow rimArrow(centre, f, 1.22f), fillArrow(centre, f, 1.0f);
    for (int y = 0; y < kArrowSide; ++y) {
      std::array<int, kRowSamples> fill{}, rim{};
      for (int sy = 0; sy < kSamples; ++sy) {
        const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples;
        for (std::size_t i = 0; i < sampleX.size(); ++i) {
          const Vec2 p(sampleX[i], py);
          const int inRim = rimArrow.ContainsMask(p);
          rim[i] += inRim;
          fill[i] += inRim & fillArrow.ContainsMask(p);
        }
      }
      for (int x = 0; x < kArrowSide; ++x) {
        // Outside the rim's reach nothing is drawn.
        if (glm::length(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre) > 17.5f) continue;
        int fills = 0, rims = 0;
        for (int sx = 0; sx < kSamples; ++sx) {
          fills += fill[static_cast<std::size_t>(x * kSamples + sx)];
          rims += rim[static_cast<std::size_t>(x * kSamples + sx)];
        }
        const float cf = static_cast<float>(fills) / (kSamples * kSamples);
        const float cr = static_cast<float>(rims) / (kSamples * kSamples);
        const float alpha = std::max(cf, 0.75f * cr);
        const float white = alpha > 0.0f ? cf / alpha : 0.0f;
        const auto v = static_cast<std::uint8_t>(std::lround(20.0f + 235.0f * std::min(white, 1.0f)));
        Put(*t, k * kArrowSide + x, y, {v, v, v, static_cast<std::uint8_t>(std::lround(alpha * 255.0f))});
      }
    }
  }
  return t;
}

}  // namespace

const std::shared_ptr<const Texture>& ArrowAtlas() {
  // Never changed once made, so every engine and widget may share it.
  static const std::shared_ptr<const Texture> atlas = MakeArrowAtlas();
  return atlas;
}

int ArrowFrame(const Vec2& d) {
  float a = std::atan2(d.x, d.y);  // clockwise from up
  if (a < 0.0f) a += 2.0f * math::kPi;
  return static_cast<int>(std::lround(a / (2.0f * math::kPi) * kArrowFrames)) % kArrowFrames;
}

void LevelEnemies(const SceneObject& level, std::vector<Handle<HealthComponent>>& out) {
  out.clear();
  std::vector<HealthComponent*> all;
  level.GetComponentsInChildren(all, true);
  for (HealthComponent* h : all)
    if (h->GetSceneObject().CompareTag("Enemy")) out.emplace_back(h);
}

const SceneObject* ActiveLevel(const GameController* gc) {
  if (!gc || gc->levelno < 0 || static_cast<std::size_t>(gc->levelno) >= gc->Levels.size()) return nullptr;
  const SceneObject* level = gc->Levels[static_cast<std::size_t>(gc->levelno)].Get();
  return level && level->ActiveInHierarchy() ? level : nullptr;
}

bool Alive(const HealthComponent* e) { return e && !e->IsDead() && e->GetSceneObject().ActiveInHierarchy(); }

}  // namespace hud

// --- HurtPulse ---

void HurtPulse::Start() {
  image_ = GetSceneObject().GetComponent<Image>();
  if (image_) {
    image_->sprite = Sprite("hud_hurt_edge", MakeEdgeGlow());
    image_->raycastTarget = false;
    image_->color.w = 0.0f;
  }
  if (AudioSystem* audio = GetEngine().GetSystem<AudioSystem>()) hurtClip_ = audio->Clips().Get(clips::kHurt);
}

void HurtPulse::Hurt(const DamageInfo& damage) {
  if (damage.damageValue <= 0) return;
  ++pulses_;
  // A heavier hit glows stronger; a second hit while one fades starts from where it is.
  peak_ = std::clamp(0.45f + static_cast<float>(damage.damageValue) / 40.0f, 0.45f, 0.9f);
  const bool soundDue = age_ > 0.12f;
  age_ = 0.0f;
  AudioSource* source = sound.Get();
  AudioSystem* audio = GetEngine().GetSystem<AudioSystem>();
  if (soundDue && source && !source->Mute() && audio) {
    source->PlayOneShot(hurtClip_ ? hurtClip_ : audio->Clips().Get(clips::kHurt), 0.9f);
    ++sounds_;
  }
}

void HurtPulse::Update() {
  if (!subscribed_) {
    if (SceneObject* p = player.Get())
      if (auto* h = p->GetComponent<HealthComponent>()) {
        h->onReceiveDamage.AddListener(*this, [this](const DamageInfo& d) { Hurt(d); });
        subscribed_ = true;
      }
  }
  // Unscaled: the pulse runs through a hit pause and fades behind a panel.
  age_ += GetEngine().GetTime().UnscaledDeltaTime();
  if (age_ < riseSeconds) alpha_ = std::max(alpha_, peak_ * age_ / riseSeconds);
  else alpha_ = peak_ * std::clamp(1.0f - (age_ - riseSeconds) / fadeSeconds, 0.0f, 1.0f);
  if (image_) image_->color.w = alpha_;
}

// --- HudMap ---

Vec2 HudMap::ToTexel(const Vec3& w) const {
  return {(w.x - worldMin_.x) * pixelsPerMetre, (w.z - worldMin_.y) * pixelsPerMetre};
}

void HudMap::Build(const SceneObject& level) {
  builtFor_ = &level;
  hud::LevelEnemies(level, enemies_);
  // What the picture shows: the flat boxes of the streets and the buildings' colliders.
  struct Box {
    const Transform* t;
    Vec3 centre, size;
    bool building, lane;
  };
  std::vector<Box> boxes;
  std::vector<MeshRenderer*> meshes;
  level.GetComponentsInChildren(meshes, true);
  for (const MeshRenderer* m : meshes) {
    if (m->mesh != MeshKind::Box) continue;
    const Transform& t = m->GetSceneObject().GetTransform();
    const Vec3 s = t.LossyScale(), p = t.Position();
    // Flat on the ground and longer than a body part: a street, a pavement, a lane line.
    if (std::fabs(s.y) > 0.3f || p.y > 0.5f || std::max(std::fabs(s.x), std::fabs(s.z)) < 3.0f) continue;
    const bool lane = std::min(std::fabs(s.x), std::fabs(s.z)) < 1.0f;
    boxes.push_back({&t, Vec3(0.0f), Vec3(1.0f), false, lane});
  }
  std::vector<BoxCollider*> colliders;
  level.GetComponentsInChildren(colliders, true);
  for (const BoxCollider* c : colliders) {
    const SceneObject& o = c->GetSceneObject();
    if (c->IsTrigger() || o.GetComponent<Rigidbody>()) continue;  // triggers and cars
    const Transform& t = o.GetTransform();
    if (std::fabs(t.LossyScale().y * c->Size().y) < 2.5f) continue;  // crates and barriers
    boxes.push_back({&t, c->Center(), c->Size(), true, false});
  }
  // The picture covers every box plus half a window, so the window never runs off it.
  Vec2 lo(1e9f), hi(-1e9f);
  for (const Box& b : boxes)
    for (int k = 0; k < 4; ++k) {
      const Vec3 corner((k & 1 ? 0.5f : -0.5f) * b.size.x, 0.0f, (k & 2 ? 0.5f : -0.5f) * b.size.z);
      const Vec3 w = b.t->TransformPoint(b.centre + corner);
      lo = glm::min(lo, Vec2(w.x, w.z));
      hi = glm::max(hi, Vec2(w.x, w.z));
    }
  if (boxes.empty()) lo = hi = Vec2(0.0f);
  const float pad = viewMetres * 0.5f + 5.0f;
  lo -= Vec2(pad);
  hi += Vec2(pad);
  // Large cities get fewer pixels per metre rather than a huge picture.
  const float span = std::max(hi.x - lo.x, hi.y - lo.y);
  pixelsPerMetre = std::min(pixelsPerMetre, 1024.0f / span);
  worldMin_ = lo;
  auto pic = std::make_shared<Texture>();
  pic->name = "hud_map_" + level.Name();
  pic->width = static_cast<int>(std::ceil((hi.x - lo.x) * pixelsPerMetre));
  pic->height = static_cast<int>(std::ceil((hi.y - lo.y) * pixelsPerMetre));
  const int w = pic->width, h = pic->height;
  pic->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // Locals, not members: the texel writes go through bytes, which the compiler must assume
  // may change any member, so each would be read again for every texel.
  std::uint8_t* const texels = pic->rgba.data();
  auto put = [texels, w](int x, int y, Rgba c) {
    std::uint8_t* at =
        texels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    at[0] = c.r;
    at[1] = c.g;
    at[2] = c.b;
    at[3] = c.a;
  };
  if (h > 0)
    for (int x = 0; x < w; ++x) put(x, 0, kMapGround);
  for (int y = 1; y < h; ++y)
    std::memcpy(texels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4, texels,
                static_cast<std::size_t>(w) * 4);
  // Each texel's centre in world metres, worked out once for the whole picture.
  const float ppm = pixelsPerMetre;
  const Vec2 origin = worldMin_;
  std::vector<float> colMetres(static_cast<std::size_t>(w)), rowMetres(static_cast<std::size_t>(h));
  for (int x = 0; x < w; ++x) colMetres[static_cast<std::size_t>(x)] = origin.x + (static_cast<float>(x) + 0.5f) / ppm;
  for (int y = 0; y < h; ++y) rowMetres[static_cast<std::size_t>(y)] = origin.y + (static_cast<float>(y) + 0.5f) / ppm;
  buildings_ = streets_ = 0;
  // Streets first, buildings over them; each texel's centre tested against the box.
  for (int pass = 0; pass < 2; ++pass)
    for (const Box& b : boxes) {
      if (b.building != (pass == 1)) continue;
      (b.building ? buildings_ : streets_)++;
      Vec2 blo(1e9f), bhi(-1e9f);
      for (int k = 0; k < 4; ++k) {
        const Vec3 corner((k & 1 ? 0.5f : -0.5f) * b.size.x, 0.0f, (k & 2 ? 0.5f : -0.5f) * b.size.z);
        const Vec2 tx = ToTexel(b.t->TransformPoint(b.centre + corner));
        blo = glm::min(blo, tx);
        bhi = glm::max(bhi, tx);
      }
      // The box's footprint: its centre and half axes on the ground, found once; a texel is
      // in it when its offset measured along both axes is within them.
      const Vec3 c3 = b.t->TransformPoint(b.centre);
      const Vec3 ax3 = b.t->TransformVector(Vec3(b.size.x * 0.5f, 0.0f, 0.0f));
      const Vec3 az3 = b.t->TransformVector(Vec3(0.0f, 0.0f, b.size.z * 0.5f));
      const Vec2 c(c3.x, c3.z), ax(ax3.x, ax3.z), az(az3.x, az3.z);
      const float lx = std::max(std::hypot(ax.x, ax.y), 1e-4f), lz = std::max(std::hypot(az.x, az.y), 1e-4f);
      const float rim = 1.0f / ppm;  // one texel, in metres
      const Rgba street = b.lane ? kMapLane : kMapStreet;
      // Texels off the picture are never drawn.
      const int y0 = std::max(static_cast<int>(blo.y) - 1, 0), y1 = std::min(static_cast<int>(bhi.y) + 1, h - 1);
      const int x0 = std::max(static_cast<int>(blo.x) - 1, 0), x1 = std::min(static_cast<int>(bhi.x) + 1, w - 1);
      for (int y = y0; y <= y1; ++y) {
        const float dy = rowMetres[static_cast<std::size_t>(y)] - c.y;
        const float dyx = dy * ax.y, dyz = dy * az.y;
        for (int x = x0; x <= x1; ++x) {
          const float dx = colMetres[static_cast<std::size_t>(x)] - c.x;
          // Metres from the centre along each half axis.
          const float u = std::fabs(dx * ax.x + dyx) / lx, v = std::fabs(dx * az.x + dyz) / lz;
          if (u > lx || v > lz) continue;
          if (!b.building) {
            put(x, y, street);
            continue;
          }
          put(x, y, u > lx - rim || v > lz - rim ? kMapRim : kMapBuilding);
        }
      }
    }
  picture_ = std::move(pic);
  if (mapImage_) {
    mapImage_->sprite = Sprite(picture_->name, picture_);
    mapImage_->color = Vec4(1.0f);
  }
}

void HudMap::Start() {
  mapImage_ = map ? map.Get() : GetSceneObject().GetComponent<Image>();
  SceneObject& mapObject = mapImage_ ? mapImage_->GetSceneObject() : GetSceneObject();
  dot_ = MakeDot();
  arrows_ = hud::ArrowAtlas();
  Scene& scene = GetScene();
  // A thin light rim, so the map reads as a card over any background.
  for (int edge = 0; edge < 4; ++edge) {
    Image& rim = MakeWidget(scene, mapObject, "MapRim" + std::to_string(edge), {0.0f, 0.0f});
    rim.color = Vec4(0.85f, 0.9f, 1.0f, 0.45f);
    RectTransform* rt = RectOf(&rim);
    const bool vertical = edge >= 2;
    const float at = edge % 2 == 0 ? 0.0f : 1.0f;
    rt->anchorMin = vertical ? Vec2(at, 0.0f) : Vec2(0.0f, at);
    rt->anchorMax = vertical ? Vec2(at, 1.0f) : Vec2(1.0f, at);
    rt->pivot = Vec2(at);
    rt->sizeDelta = vertical ? Vec2(2.0f, 0.0f) : Vec2(0.0f, 2.0f);
  }
  markImages_.reserve(kMaxMarks);
  for (int i = 0; i < kMaxMarks; ++i) {
    Image& img = MakeWidget(scene, mapObject, "MapEnemy" + std::to_string(i), {10.0f, 10.0f});
    img.sprite = Sprite("hud_map_dot", dot_);
    img.color = Vec4(0.95f, 0.16f, 0.12f, 1.0f);
    img.GetSceneObject().SetActive(false);
    markImages_.emplace_back(&img);
  }
  // The hero's arrow goes over the marks.
  if (Image* mark = playerMark.Get()) {
    SceneObject& o = mark->GetSceneObject();
    o.GetTransform().SetParent(nullptr);
    o.GetTransform().SetParent(&mapObject.GetTransform(), false);
    mark->sprite = Sprite("hud_arrows", arrows_);
    mark->sprite.rectSize = Vec2(hud::kArrowSide);
    mark->color = Vec4(0.35f, 0.75f, 1.0f, 1.0f);
    if (RectTransform* rt = RectOf(mark)) rt->sizeDelta = Vec2(22.0f);
  }
  enemies_.reserve(32);
}

Vec2 HudMap::MarkAt(int index) const {
  if (index < 0 || index >= marks_) return Vec2(0.0f);
  const RectTransform* rt = RectOf(markImages_[static_cast<std::size_t>(index)].Get());
  return rt ? rt->anchoredPosition : Vec2(0.0f);
}

void HudMap::LateUpdate() {
  const SceneObject* level = hud::ActiveLevel(controller.Get());
  // Drawn as the level starts, behind the mission panel, not in a frame of play.
  if (level && level != builtFor_) Build(*level);
  const SceneObject* hero = player.Get();
  const RectTransform* own = RectOf(mapImage_);
  if (!picture_ || !hero || !own || !mapImage_->GetSceneObject().ActiveInHierarchy()) return;
  const Vec2 mapSize = own->LocalRect().size;
  const float window = viewMetres * pixelsPerMetre;  // texels across
  const Vec2 texSize(static_cast<float>(picture_->width), static_cast<float>(picture_->height));
  const Vec2 heroTexel = ToTexel(hero->GetTransform().Position());
  const Vec2 rectMin =
      glm::clamp(heroTexel - Vec2(window * 0.5f), Vec2(0.0f), glm::max(texSize - Vec2(window), Vec2(0.0f)));
  mapImage_->sprite.rectMin = rectMin;
  mapImage_->sprite.rectSize = Vec2(window);
  const Vec2 perTexel = mapSize / window;
  const Vec2 half = mapSize * 0.5f;
  auto place = [&](const Vec3& world, float inset) {
    const Vec2 at = (ToTexel(world) - rectMin - Vec2(window * 0.5f)) * perTexel;
    return glm::clamp(at, -half + Vec2(inset), half - Vec2(inset));
  };
  if (Image* mark = playerMark.Get()) {
    playerAt_ = place(hero->GetTransform().Position(), 6.0f);
    Vec3 f = hero->GetTransform().Forward();
    playerFrame_ = hud::ArrowFrame(Vec2(f.x, f.z));
    mark->sprite.rectMin = Vec2(static_cast<float>(playerFrame_ * hud::kArrowSide), 0.0f);
    if (RectTransform* rt = RectOf(mark)) rt->anchoredPosition = playerAt_;
  }
  marks_ = 0;
  for (const Handle<HealthComponent>& e : enemies_) {
    const HealthComponent* h = e.Get();
    if (!hud::Alive(h) || marks_ >= kMaxMarks) continue;
    Image* img = markImages_[static_cast<std::size_t>(marks_++)].Get();
    if (!img) continue;
    if (RectTransform* rt = RectOf(img))
      rt->anchoredPosition = place(h->GetSceneObject().GetTransform().Position(), 5.0f);
    if (!img->GetSceneObject().ActiveSelf()) img->GetSceneObject().SetActive(true);
  }
  for (int i = marks_; i < kMaxMarks; ++i)
    if (Image* img = markImages_[static_cast<std::size_t>(i)].Get())
      if (img->GetSceneObject().ActiveSelf()) img->GetSceneObject().SetActive(false);
}

// --- EnemyArrows ---

void EnemyArrows::Start() {
  arrows_ = hud::ArrowAtlas();
  Scene& scene = GetScene();
  images_.reserve(kMaxArrows);
  for (int i = 0; i < kMaxArrows; ++i) {
    Image& img = MakeWidget(scene, GetSceneObject(), "EnemyArrow" + std::to_string(i), {34.0f, 34.0f});
    img.sprite = Sprite("hud_arrows", arrows_);
    img.sprite.rectSize = Vec2(hud::kArrowSide);
    img.color = Vec4(1.0f, 0.3f, 0.18f, 0.95f);
    img.GetSceneObject().SetActive(false);
    images_.emplace_back(&img);
  }
  enemies_.reserve(32);
}

Vec2 EnemyArrows::ArrowAt(int index) const {
  if (index < 0 || index >= shown_) return Vec2(0.0f);
  const RectTransform* rt = RectOf(images_[static_cast<std::size_t>(index)].Get());
  return rt ? rt->anchoredPosition : Vec2(0.0f);
}

int EnemyArrows::FrameOf(int index) const {
  if (index < 0 || index >= shown_) return -1;
  const Image* img = images_[static_cast<std::size_t>(index)].Get();
  return img ? static_cast<int>(img->sprite.rectMin.x) / hud::kArrowSide : -1;
}

void EnemyArrows::LateUpdate() {
  const SceneObject* level = hud::ActiveLevel(controller.Get());
  if (level && level != level_) {
    level_ = level;
    hud::LevelEnemies(*level, enemies_);
  }
  shown_ = 0;
  offScreen_ = 0;
  const CharacterCamera* cam = camera.Get();
  const RectTransform* own = GetSceneObject().GetComponent<RectTransform>();
  if (cam && own && level) {
    const Vec2 size = own->LocalRect().size;
    // The inset rectangle the arrows sit on, its centre lowered to keep clear of the top bar.
    const Vec2 half(size.x * 0.5f - margin, (size.y - margin - topMargin) * 0.5f);
    const Vec2 centre(0.0f, (margin - topMargin) * 0.5f);
    const Transform& view = cam->GetTransform();
    for (const Handle<HealthComponent>& e : enemies_) {
      const HealthComponent* h = e.Get();
      if (!hud::Alive(h)) continue;
      const Vec3 chest = h->GetSceneObject().GetTransform().Position() + Vec3(0.0f, 1.2f, 0.0f);
      const Vec3 vp = cam->WorldToViewportPoint(chest);
      if (vp.z > 0.0f && vp.x >= 0.0f && vp.x <= 1.0f && vp.y >= 0.0f && vp.y <= 1.0f) continue;  // in view
      // The way to him across the screen, from the view's own axes (a projection flips behind
      // the camera). Behind it, the farther back he is the more the arrow points down, so that
      // people standing together there get arrows close together.
      const Vec3 local = view.InverseTransformDirection(chest - view.Position());
      Vec2 d(local.x, local.y - std::max(-local.z, 0.0f));
      if (math::SqrMagnitude(Vec3(d, 0.0f)) < 1e-6f) d = Vec2(0.0f, -1.0f);
      if (vp.z > 0.0f) d = Vec2(vp.x - 0.5f, vp.y - 0.5f) * size;
      const float len = std::hypot(d.x, d.y);
      if (len < 1e-5f || half.x <= 0.0f || half.y <= 0.0f) continue;
      d /= len;
      // On the inset rectangle's edge along that way.
      const float s = std::min(std::fabs(d.x) > 1e-5f ? half.x / std::fabs(d.x) : 1e9f,
                               std::fabs(d.y) > 1e-5f ? half.y / std::fabs(d.y) : 1e9f);
      ++offScreen_;
      // Enemies standing together get one arrow: a pile of arrows reads worse than one.
      const Vec2 at = centre + d * s;
      bool near = false;
      for (int k = 0; k < shown_ && !near; ++k)
        near = math::Distance(Vec3(ArrowAt(k), 0.0f), Vec3(at, 0.0f)) < mergeDistance;
      if (near || shown_ >= kMaxArrows) continue;
      Image* img = images_[static_cast<std::size_t>(shown_++)].Get();
      if (!img) continue;
      img->sprite.rectMin = Vec2(static_cast<float>(hud::ArrowFrame(d) * hud::kArrowSide), 0.0f);
      if (RectTransform* rt = RectOf(img)) rt->anchoredPosition = at;
      if (!img->GetSceneObject().ActiveSelf()) img->GetSceneObject().SetActive(true);
    }
  }
  for (int i = shown_; i < kMaxArrows; ++i)
    if (Image* img = images_[static_cast<std::size_t>(i)].Get())
      if (img->GetSceneObject().ActiveSelf()) img->GetSceneObject().SetActive(false);
}

}  // namespace vigil
