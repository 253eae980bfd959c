#pragma once
// Game time as components see it, and the clocks that drive frames. Headless runs use the
// simulated clock, so every frame advances by the same interval and nobody sleeps.
#include <chrono>
#include <cstdint>

namespace vigil {

class Time {
 public:
  float TimeScale() const { return timeScale_; }
  // Negative or non-finite scales are refused (the scale stays as it was).
  bool SetTimeScale(float scale);

  // Scaled interval of this frame; inside a physics step, the fixed step.
  float DeltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  float SmoothDeltaTime() const { return smoothDeltaTime_; }
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  bool SetFixedDeltaTime(float step);
  // Longest frame interval that counts; longer frames are cut to this (caps catch-up).
  float MaximumDeltaTime() const { return maximumDeltaTime_; }
  bool SetMaximumDeltaTime(float seconds);

  // Scaled game time since start; inside a physics step, the time of that step.
  double TimeSinceStart() const { return inFixedStep_ ? fixedTime_ : time_; }
  double FrameTime() const { return time_; }
  double FixedTime() const { return fixedTime_; }
  double UnscaledTime() const { return unscaledTime_; }
  std::uint64_t FrameCount() const { return frameCount_; }
  bool InFixedStep() const { return inFixedStep_; }

 private:
  friend class Engine;
  float timeScale_ = 1.0f;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float smoothDeltaTime_ = 0.0f;
  float fixedDeltaTime_ = 0.02f;
  float maximumDeltaTime_ = 1.0f / 3.0f;
  double time_ = 0.0;
  double fixedTime_ = 0.0;
  double unscaledTime_ = 0.0;
  std::uint64_t frameCount_ = 0;
  bool inFixedStep_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds of real (unscaled) time since the previous frame.
  virtual double NextFrameInterval() = 0;
};

class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(double interval = 1.0 / 60.0) : interval_(interval) {}
  double NextFrameInterval() override { return interval_; }
  void SetInterval(double interval) { interval_ = interval; }
  double Interval() const { return interval_; }

 private:
  double interval_;
};

class RealClock final : public Clock {
 public:
  RealClock() : last_(std::chrono::steady_clock::now()) {}
  double NextFrameInterval() override {
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return dt;
  }

 private:
  std::chrono::steady_clock::time_point last_;
};

}  // namespace vigil
