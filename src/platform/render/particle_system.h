#pragma once
// Sparks, dust, smoke and bursts: points born at the object (or on a sphere or cone around
// it), flying with a start speed under a share of gravity, growing or shrinking and fading
// over their life. Simulated in the frame's scaled time, so pause freezes them; the graphics
// quality thins out what is emitted.
#include <cstdint>
#include <vector>

#include "platform/core/animation_curve.h"
#include "platform/render/renderer.h"

namespace vigil {

struct ParticleRange {
  float min = 0.0f;
  float max = 0.0f;
  constexpr ParticleRange() = default;
  constexpr ParticleRange(float value) : min(value), max(value) {}  // NOLINT: a constant
  constexpr ParticleRange(float lo, float hi) : min(lo), max(hi) {}
};

struct Particle {
  Vec3 position;
  Vec3 velocity;
  Vec4 color;  // start colour of this particle
  float size;  // start size
  float age;
  float lifetime;
};

class ParticleSystem : public Renderer {
 public:
  struct MainModule {
    float duration = 5.0f;  // one emission cycle, seconds
    bool loop = true;
    ParticleRange startLifetime{5.0f};
    ParticleRange startSpeed{5.0f};
    ParticleRange startSize{1.0f};
    Vec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};
    float gravityModifier = 0.0f;  // share of the 9.81 m/s2 pull
    int maxParticles = 1000;
    bool playOnAwake = true;
    bool worldSpace = true;  // false: particles ride along with the object
  };
  struct Burst {
    float time = 0.0f;  // within the cycle
    int count = 10;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10.0f;
    std::vector<Burst> bursts;
  };
  struct ShapeModule {
    enum class Kind { Point, Sphere, Cone };
    Kind kind = Kind::Cone;
    float radius = 0.0f;  // start offset from the object
    float angle = 25.0f;  // cone half angle, degrees, around the object's forward
  };
  struct OverLifetime {
    bool enabled = false;
    AnimationCurve size = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);  // size factor over 0..1 of life
    Vec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};                               // colour factor at birth ...
    Vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};                                 // ... and at death
  };

  ParticleSystem() { castShadows = false; }

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  OverLifetime sizeOverLifetime;
  OverLifetime colorOverLifetime;

  void Play();
  // Stops emitting; live particles fly on unless `clear` is set.
  void Stop(bool clear = false);
  void Clear();
  // Emits now, whatever the emission module says (still thinned by quality and capped).
  void Emit(int count);
  // Advances the simulation by dt seconds as a frame would (tests, pre-warming).
  void Simulate(float dt);

  bool IsPlaying() const { return playing_ && (emitting_ || !particles_.empty()); }
  bool IsEmitting() const { return playing_ && emitting_; }
  bool IsStopped() const { return !IsPlaying(); }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  float Time() const { return time_; }
  const std::vector<Particle>& Particles() const { return particles_; }
  // Size and colour of a live particle now, after the over-lifetime modules.
  float CurrentSize(const Particle& p) const;
  Vec4 CurrentColor(const Particle& p) const;
  // World position of a live particle (local ones follow the object).
  Vec3 WorldPosition(const Particle& p) const;

  Bounds GetBounds() const override;
  bool IsVisible() const override { return IsActiveAndEnabled() && !particles_.empty(); }

  void Start() override;
  void Update() override;

 private:
  float Rand();
  float RandRange(const ParticleRange& r) { return r.min + (r.max - r.min) * Rand(); }
  void Spawn(int count);
  float QualityScale() const;

  std::vector<Particle> particles_;
  float time_ = 0.0f;
  float emitDebt_ = 0.0f;
  std::uint32_t rng_ = 0x9E3779B9u;
  bool playing_ = false;
  bool emitting_ = false;
  bool startedOnce_ = false;
};

}  // namespace vigil
