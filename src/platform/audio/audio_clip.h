#pragma once
// A sound in memory: mono or stereo float samples at a sample rate. The game's clips are
// made in code (tones, noise, silence); nothing is loaded from files of others.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

class AudioClip {
 public:
  // Samples interleaved by channel, -1..1. A rate of 0 or a channel count outside 1..2 is
  // refused (null).
  static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int channels, int sampleRate);
  // Silence of the given length (a clip that only has a duration).
  static std::shared_ptr<AudioClip> Silence(std::string name, float seconds, int sampleRate = 22050);
  // A sine tone with a short fade in and out so it does not click.
  static std::shared_ptr<AudioClip> Tone(std::string name, float frequency, float seconds, float amplitude = 0.5f,
                                         int sampleRate = 22050);

  const std::string& Name() const { return name_; }
  int Channels() const { return channels_; }
  int Frequency() const { return sampleRate_; }
  std::size_t SampleFrames() const { return samples_.size() / static_cast<std::size_t>(channels_); }
  // Length in seconds.
  float Length() const { return static_cast<float>(SampleFrames()) / static_cast<float>(sampleRate_); }
  const std::vector<float>& Samples() const { return samples_; }

  // Only the factories above make clips (they check what the constructor divides by).
  class Key {
    friend class AudioClip;
    Key() = default;
  };
  AudioClip(Key, std::string name, std::vector<float> samples, int channels, int sampleRate);

  // Longest clip the synthesised factories make; longer requests are refused, not allocated.
  static constexpr float kMaxSeconds = 600.0f;

 private:
  std::string name_;
  std::vector<float> samples_;
  int channels_;
  int sampleRate_;
};

}  // namespace vigil
