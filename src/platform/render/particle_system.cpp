#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/render/render_system.h"

namespace vigil {

namespace {
constexpr float kGravity = 9.81f;
std::uint32_t nextSeed = 0x2545F491u;
}  // namespace

// The top 24 bits over 2^24 give a value from 0 up to but not including 1. A state of 0 would stay
// 0, so rng_ must not be zero.
float ParticleSystem::Rand() {
  // xorshift32: cheap, and each system has its own stream, so effects never shift the game's
  // random draws.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

float ParticleSystem::QualityScale() const {
  const auto* rs = GetEngine().GetSystem<RenderSystem>();
  return rs ? rs->ParticleScale() : 1.0f;
}

void ParticleSystem::Start() {
  nextSeed = nextSeed * 1664525u + 1013904223u;
  rng_ = nextSeed | 1u;
  // The buffer is sized here, so an effect first played in the middle of play (the hookshot's
  // sparks) does not allocate then.
  particles_.reserve(static_cast<std::size_t>(std::max(main.maxParticles, 0)));
  if (main.playOnAwake && !startedOnce_) Play();
}

void ParticleSystem::Play() {
  startedOnce_ = true;
  // Playing again mid-cycle keeps the clock and the fraction owed; a stopped system starts a fresh
  // cycle.
  if (!IsEmitting()) {
    time_ = 0.0f;
    emitDebt_ = 0.0f;
  }
  particles_.reserve(static_cast<std::size_t>(std::max(main.maxParticles, 0)));
  playing_ = true;
  emitting_ = true;
}

void ParticleSystem::Stop(bool clear) {
  startedOnce_ = true;
  emitting_ = false;
  if (clear) Clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  playing_ = true;
  // Rounded to the nearest whole: 3 at a scale of 0.35 is 1.05 and gives 1, while a single
  // particle gives 0.
  Spawn(static_cast<int>(std::lround(static_cast<float>(std::max(count, 0)) * QualityScale())));
}

void ParticleSystem::Spawn(int count) {
  const int cap = std::max(main.maxParticles, 0);
  // Goes negative when maxParticles was lowered below the live count; the loop then adds nothing.
  count = std::min(count, cap - ParticleCount());
  const Transform& t = GetTransform();
  const Vec3 origin = main.worldSpace ? t.Position() : kVec3Zero;
  const Quat rot = main.worldSpace ? t.Rotation() : kQuatIdentity;
  for (int i = 0; i < count; ++i) {
    Vec3 dir = kVec3Forward, offset = kVec3Zero;
    switch (shape.kind) {
      case ShapeModule::Kind::Point:
        break;
      case ShapeModule::Kind::Sphere: {
        const float z = Rand() * 2.0f - 1.0f, a = Rand() * 2.0f * math::kPi, r = std::sqrt(1.0f - z * z);
        dir = {r * std::cos(a), r * std::sin(a), z};
        // The cube root spreads starts evenly through the ball's volume.
        offset = dir * shape.radius * std::cbrt(Rand());
        break;
      }
      case ShapeModule::Kind::Cone: {
        const float half = math::Clamp(shape.angle, 0.0f, 90.0f) * math::kDeg2Rad;
        // An even draw of the cosine covers the cap evenly: at 60 degrees it runs from 0.5 to 1,
        // so a draw of 0.5 gives 0.75.
        const float cosT = 1.0f - Rand() * (1.0f - std::cos(half)), a = Rand() * 2.0f * math::kPi;
        const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        dir = {sinT * std::cos(a), sinT * std::sin(a), cosT};
        const float rr = shape.radius * std::sqrt(Rand());
        offset = {rr * std::cos(a), rr * std::sin(a), 0.0f};
        break;
      }
    }
    Particle p;
    p.position = origin + rot * offset;
    p.velocity = rot * dir * RandRange(main.startSpeed);
    p.color = main.startColor;
    p.size = RandRange(main.startSize);
    p.age = 0.0f;
    // Kept above zero because the size and colour queries divide by it.
    p.lifetime = std::max(RandRange(main.startLifetime), 1e-3f);
    particles_.push_back(p);
  }
}

void ParticleSystem::Update() { Simulate(GetTime().DeltaTime()); }

void ParticleSystem::Simulate(float dt) {
  // Rejects NaN and a paused step of 0; an infinite step would keep a looping cycle walking
  // forever.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  // Age and move; the dead are swapped out (order does not matter for drawing).
  const Vec3 g = kVec3Down * (kGravity * main.gravityModifier);
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // i stays put, so the particle moved in from the end still gets its own step.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  if (!IsEmitting()) {
    if (particles_.empty()) playing_ = false;
    return;
  }
  const float scale = QualityScale();
  const float duration = std::max(main.duration, 1e-3f);
  float remaining = dt;
  // Walk the cycle so bursts inside this frame fire even when it wraps around.
  while (remaining > 0.0f && emitting_) {
    // With a duration of 5, a clock at 4.9 and 0.2 to spend, this takes 0.1 to the end and 0.1 in
    // the next cycle.
    const float step = std::min(remaining, duration - time_);
    const float from = time_, to = time_ + step;
    for (const Burst& b : emission.bursts)
      if (emission.enabled && b.time >= from && b.time < to)
        Spawn(static_cast<int>(std::lround(static_cast<float>(b.count) * scale)));
    if (emission.enabled) {
      // Fractions carry over: ten a second at scale 0.7 adds about 0.117 per 60 Hz frame, so a
      // particle comes about every ninth frame.
      emitDebt_ += emission.rateOverTime * scale * step;
      const int n = static_cast<int>(emitDebt_);
      emitDebt_ -= static_cast<float>(n);
      Spawn(n);
    }
    time_ = to;
    remaining -= step;
    if (time_ >= duration - 1e-6f) {
      if (main.loop) {
        time_ = 0.0f;
      } else {
        time_ = duration;
        emitting_ = false;
      }
    }
  }
}

float ParticleSystem::CurrentSize(const Particle& p) const {
  if (!sizeOverLifetime.enabled) return p.size;
  return p.size * sizeOverLifetime.size.Evaluate(p.age / p.lifetime);
}

Vec4 ParticleSystem::CurrentColor(const Particle& p) const {
  if (!colorOverLifetime.enabled) return p.color;
  const float t = math::Clamp01(p.age / p.lifetime);
  return p.color * (colorOverLifetime.startColor + (colorOverLifetime.endColor - colorOverLifetime.startColor) * t);
}

Vec3 ParticleSystem::WorldPosition(const Particle& p) const {
  return main.worldSpace ? p.position : GetTransform().TransformPoint(p.position);
}

Bounds ParticleSystem::GetBounds() const {
  if (particles_.empty()) return {GetTransform().Position(), kVec3Zero};
  Vec3 lo = WorldPosition(particles_[0]), hi = lo;
  float pad = 0.0f;
  for (const Particle& p : particles_) {
    const Vec3 w = WorldPosition(p);
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
    pad = std::max(pad, p.size);
  }
  return Bounds::FromMinMax(lo - Vec3(pad * 0.5f), hi + Vec3(pad * 0.5f));
}

}  // namespace vigil
