#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

namespace vigil {
namespace {
// Distinct tones kept for reuse; a long session of generated tones does not grow without end.
constexpr std::size_t kMaxKeptTones = 64;
}  // namespace

// The channel count must be checked beforehand, as it is the divisor here. Seven stereo samples
// are cut to six.
AudioClip::AudioClip(Key, std::string name, std::vector<float> samples, int channels, int sampleRate)
    : name_(std::move(name)), samples_(std::move(samples)), channels_(channels), sampleRate_(sampleRate) {
  // A trailing partial frame would be heard on one channel only.
  samples_.resize(samples_.size() - samples_.size() % static_cast<std::size_t>(channels_));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int channels,
                                             int sampleRate) {
  if (channels < 1 || channels > 2 || sampleRate <= 0) return nullptr;
  // The finite test comes first because clamp would pass NaN through; infinities become silence
  // too, not full scale.
  for (float& s : samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
  return std::make_shared<AudioClip>(Key(), std::move(name), std::move(samples), channels, sampleRate);
}

std::shared_ptr<AudioClip> AudioClip::Silence(std::string name, float seconds, int sampleRate) {
  // Checked before the length is rounded and allocated, since NaN or a huge value has no usable
  // frame count.
  if (sampleRate <= 0 || !std::isfinite(seconds) || seconds < 0.0f || seconds > kMaxSeconds) return nullptr;
  const auto frames = static_cast<std::size_t>(std::lround(static_cast<double>(seconds) * sampleRate));
  return Create(std::move(name), std::vector<float>(frames, 0.0f), 1, sampleRate);
}

std::shared_ptr<AudioClip> AudioClip::Tone(std::string name, float frequency, float seconds, float amplitude,
                                           int sampleRate) {
  if (sampleRate <= 0 || !std::isfinite(seconds) || seconds < 0.0f || seconds > kMaxSeconds ||
      !std::isfinite(frequency))
    return nullptr;
  // Levels synthesise the same few tones for many sources at every load: work each out once.
  struct ToneKey {
    float frequency, seconds, amplitude;
    int sampleRate;
    bool operator<(const ToneKey& o) const {
      return std::tie(frequency, seconds, amplitude, sampleRate) <
             std::tie(o.frequency, o.seconds, o.amplitude, o.sampleRate);
    }
  };
  static std::mutex mutex;
  static std::map<ToneKey, std::vector<float>> made;
  const ToneKey key{frequency, seconds, amplitude, sampleRate};
  {
    std::lock_guard lock(mutex);
    if (auto it = made.find(key); it != made.end()) return Create(std::move(name), it->second, 1, sampleRate);
  }
  const auto frames = static_cast<std::size_t>(std::lround(static_cast<double>(seconds) * sampleRate));
  std::vector<float> samples(frames);
  const std::size_t fade = std::min<std::size_t>(frames / 2, static_cast<std::size_t>(sampleRate / 200));  // 5 ms
  const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
  for (std::size_t i = 0; i < frames; ++i) {
    double env = 1.0;
    if (fade > 0 && i < fade) env = static_cast<double>(i) / fade;
    if (fade > 0 && frames - 1 - i < fade) env = std::min(env, static_cast<double>(frames - 1 - i) / fade);
    samples[i] = static_cast<float>(amplitude * env * std::sin(step * static_cast<double>(i)));
  }
  {
    std::lock_guard lock(mutex);
    if (made.size() < kMaxKeptTones) made.emplace(key, samples);
  }
  return Create(std::move(name), std::move(samples), 1, sampleRate);
}

}  // namespace vigil
