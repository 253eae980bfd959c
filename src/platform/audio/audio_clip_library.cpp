#include "platform/audio/audio_clip_library.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/audio/audio_clip.h"
#include "platform/audio/wav_loader.h"
#include "platform/core/log.h"

namespace vigil {

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

// Noise from a fixed seed: the same sound every run.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// One-pole low-pass; cutoff in Hz may change every sample.
class LowPass {
 public:
  float Step(float in, double cutoff) {
    const double a = 1.0 - std::exp(-kTau * std::max(cutoff, 1.0) / kRate);
    y_ += static_cast<float>(a) * (in - y_);
    return y_;
  }

 private:
  float y_ = 0.0f;
};

std::vector<float> Buffer(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * kRate)); }
double T(std::size_t i) { return static_cast<double>(i) / kRate; }
// Rise over `attack`, then fall exponentially with time constant `decay`.
double Env(double t, double attack, double decay) {
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// The last few milliseconds fade to zero so nothing clicks at the end.
void FadeEnds(std::vector<float>& s) {
  const std::size_t fade = std::min<std::size_t>(s.size() / 2, kRate / 200);
  for (std::size_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fade);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

std::shared_ptr<const AudioClip> Finish(std::string_view name, std::vector<float> s, bool fade = true) {
  if (fade) FadeEnds(s);
  return AudioClip::Create(std::string(name), std::move(s), 1, kRate);
}

std::shared_ptr<const AudioClip> RopeThrow() {
  // Air rushing past: noise through a low-pass that sweeps up and back down.
  auto s = Buffer(0.45);
  Noise n(11);
  LowPass lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double u = T(i) / 0.45;
    const double sweep = std::sin(std::numbers::pi * u);
    s[i] = 0.8f * static_cast<float>(sweep * sweep) * lp.Step(n.Next(), 300.0 + 2600.0 * sweep);
  }
  return Finish(clips::kRopeThrow, std::move(s));
}

std::shared_ptr<const AudioClip> RopePull() {
  // The rope snaps taut (a twang falling in pitch) over a short zip of friction noise.
  auto s = Buffer(0.4);
  Noise n(23);
  LowPass lp;
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    phase += kTau * (320.0 - 200.0 * t / 0.4) / kRate;
    const double twang = std::sin(phase) + 0.4 * std::sin(2.0 * phase);
    s[i] =
        static_cast<float>(0.35 * twang * Env(t, 0.005, 0.12) + 0.3 * lp.Step(n.Next(), 1800.0) * Env(t, 0.02, 0.15));
  }
  return Finish(clips::kRopePull, std::move(s));
}

std::shared_ptr<const AudioClip> HookshotFire() {
  // A hard click, then a chirp rising as the hook leaves.
  auto s = Buffer(0.3);
  Noise n(37);
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    phase += kTau * (400.0 + 1400.0 * t / 0.3) / kRate;
    const double click = t < 0.01 ? n.Next() * (1.0 - t / 0.01) : 0.0;
    s[i] = static_cast<float>(0.7 * click + 0.4 * std::sin(phase) * Env(t, 0.004, 0.09));
  }
  return Finish(clips::kHookshotFire, std::move(s));
}

std::shared_ptr<const AudioClip> UiClick() {
  auto s = Buffer(0.04);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    s[i] = static_cast<float>(0.5 * std::sin(kTau * 1800.0 * t) * Env(t, 0.001, 0.008));
  }
  return Finish(clips::kUiClick, std::move(s));
}

// A body blow: a low drop in pitch with a burst of dull noise; `weight` makes it heavier.
std::shared_ptr<const AudioClip> Thump(std::string_view name, double seconds, double from, double to, double noise,
                                       double noiseCutoff, std::uint32_t seed) {
  auto s = Buffer(seconds);
  Noise n(seed);
  LowPass lp;
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    phase += kTau * (to + (from - to) * std::exp(-t / 0.04)) / kRate;
    s[i] = static_cast<float>(0.7 * std::sin(phase) * Env(t, 0.002, seconds / 4.0) +
                              noise * lp.Step(n.Next(), noiseCutoff) * Env(t, 0.001, 0.03));
  }
  return Finish(name, std::move(s));
}

// The hero is hurt: a short grunt (a voiced drop in pitch through two vowel resonances) over
// a dull body blow, lower and rougher than the blow he lands.
std::shared_ptr<const AudioClip> Hurt() {
  auto s = Buffer(0.32);
  Noise n(59);
  LowPass lp;
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    const double pitch = 150.0 - 60.0 * t / 0.32;
    phase += kTau * pitch / kRate;
    // A buzz rich in partials, shaped by the resonances of an "uh".
    double voice = 0.0;
    for (int p = 1; p <= 12; ++p) {
      const double f = pitch * p;
      const double gain =
          std::exp(-std::pow((f - 650.0) / 250.0, 2.0)) + 0.6 * std::exp(-std::pow((f - 1100.0) / 300.0, 2.0));
      voice += gain * std::sin(phase * p) / p;
    }
    s[i] =
        static_cast<float>(0.55 * voice * Env(t, 0.01, 0.09) + 0.45 * lp.Step(n.Next(), 700.0) * Env(t, 0.001, 0.04));
  }
  return Finish(clips::kHurt, std::move(s));
}

std::shared_ptr<const AudioClip> Shot() {
  // A crack of bright noise over a short low boom, with a tail.
  auto s = Buffer(0.5);
  Noise n(53);
  LowPass lp;
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    phase += kTau * (70.0 + 60.0 * std::exp(-t / 0.03)) / kRate;
    const float crack = n.Next();
    s[i] = static_cast<float>(0.6 * crack * Env(t, 0.0005, 0.02) + 0.35 * lp.Step(crack, 900.0) * Env(t, 0.001, 0.12) +
                              0.5 * std::sin(phase) * Env(t, 0.001, 0.08));
  }
  return Finish(clips::kShot, std::move(s));
}

// A note of the pads and bass: sine partials with an envelope that ends at zero, so loops made
// of whole notes join without a click.
void AddNote(std::vector<float>& s, double start, double length, double freq, double gain, double attack,
             int partials) {
  const auto from = static_cast<std::size_t>(start * kRate);
  const auto count = static_cast<std::size_t>(length * kRate);
  for (std::size_t k = 0; k < count && from + k < s.size(); ++k) {
    const double t = T(k);
    const double env = std::min({1.0, t / attack, (length - t) / attack});
    double v = 0.0;
    for (int p = 1; p <= partials; ++p) v += std::sin(kTau * freq * p * t) / (p * p);
    s[from + k] += static_cast<float>(gain * env * v);
  }
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

std::shared_ptr<const AudioClip> MenuMusic() {
  // Four slow chords, two seconds each (A minor, F, C, G), a soft arpeggio on top.
  constexpr double kChord = 2.0;
  auto s = Buffer(4 * kChord);
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  for (int c = 0; c < 4; ++c) {
    for (int note : chords[c]) AddNote(s, c * kChord, kChord, Midi(note), 0.11, 0.5, 2);
    AddNote(s, c * kChord, kChord, Midi(chords[c][0] - 12), 0.12, 0.3, 1);
    for (int step = 0; step < 4; ++step)
      AddNote(s, c * kChord + step * 0.5, 0.5, Midi(chords[c][step % 3] + 12), 0.05, 0.05, 1);
  }
  return Finish(clips::kMenuMusic, std::move(s), false);
}

std::shared_ptr<const AudioClip> LevelMusic() {
  // Two bars at 128 beats a minute: a kick on every beat, a hat between, a pushing bass line
  // in eighths; every sound ends inside the loop so it joins without a seam.
  constexpr double kBeat = 60.0 / 128.0;
  constexpr int kBeats = 8;
  auto s = Buffer(kBeats * kBeat);
  Noise n(71);
  const int bass[16] = {45, 45, 57, 45, 45, 57, 43, 45, 41, 41, 53, 41, 43, 43, 55, 47};
  for (int e = 0; e < 16; ++e) AddNote(s, e * kBeat / 2, kBeat / 2 * 0.9, Midi(bass[e]), 0.16, 0.01, 4);
  for (int b = 0; b < kBeats; ++b) {
    const auto kick = static_cast<std::size_t>(b * kBeat * kRate);
    double phase = 0.0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(0.2 * kRate) && kick + k < s.size(); ++k) {
      const double t = T(k);
      phase += kTau * (50.0 + 90.0 * std::exp(-t / 0.02)) / kRate;
      s[kick + k] += static_cast<float>(0.5 * std::sin(phase) * Env(t, 0.001, 0.06) * std::min(1.0, (0.2 - t) / 0.01));
    }
    const auto hat = static_cast<std::size_t>((b + 0.5) * kBeat * kRate);
    for (std::size_t k = 0; k < static_cast<std::size_t>(0.05 * kRate) && hat + k < s.size(); ++k)
      s[hat + k] += static_cast<float>(0.12 * n.Next() * Env(T(k), 0.0005, 0.012));
  }
  for (float& v : s) v = std::tanh(v);  // keep the sum inside -1..1 without hard clipping
  return Finish(clips::kLevelMusic, std::move(s), false);
}

}  // namespace

const std::vector<std::string_view>& AudioClipLibrary::BuiltInNames() {
  static const std::vector<std::string_view> names = {
      clips::kRopeThrow, clips::kRopePull, clips::kHookshotFire, clips::kUiClick,    clips::kPunch, clips::kHit,
      clips::kShot,      clips::kLand,     clips::kMenuMusic,    clips::kLevelMusic, clips::kHurt};
  return names;
}

std::shared_ptr<const AudioClip> AudioClipLibrary::Synthesise(std::string_view name) {
  if (name == clips::kRopeThrow) return RopeThrow();
  if (name == clips::kRopePull) return RopePull();
  if (name == clips::kHookshotFire) return HookshotFire();
  if (name == clips::kUiClick) return UiClick();
  if (name == clips::kPunch) return Thump(clips::kPunch, 0.18, 160.0, 70.0, 0.5, 2500.0, 41);
  if (name == clips::kHit) return Thump(clips::kHit, 0.25, 220.0, 90.0, 0.7, 4000.0, 43);
  if (name == clips::kShot) return Shot();
  if (name == clips::kHurt) return Hurt();
  if (name == clips::kLand) return Thump(clips::kLand, 0.35, 90.0, 45.0, 0.4, 600.0, 47);
  if (name == clips::kMenuMusic) return MenuMusic();
  if (name == clips::kLevelMusic) return LevelMusic();
  return nullptr;
}

std::shared_ptr<const AudioClip> AudioClipLibrary::Get(std::string_view name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  if (auto made = Synthesise(name)) {
    clips_.emplace(std::string(name), made);
    return made;
  }
  if (missingSaid_.emplace(name).second) Log::Error("Audio: no clip named '" + std::string(name) + "'");
  return nullptr;
}

bool AudioClipLibrary::Has(std::string_view name) const {
  return clips_.contains(name) || std::find(BuiltInNames().begin(), BuiltInNames().end(), name) != BuiltInNames().end();
}

std::vector<std::string> AudioClipLibrary::Names() const {
  std::set<std::string> all(BuiltInNames().begin(), BuiltInNames().end());
  for (const auto& [name, clip] : clips_) all.insert(name);
  return {all.begin(), all.end()};
}

void AudioClipLibrary::Add(std::shared_ptr<const AudioClip> clip) {
  if (!clip) return;
  const std::string name = clip->Name();
  clips_[name] = std::move(clip);
  missingSaid_.erase(name);
}

bool AudioClipLibrary::AddWav(const std::filesystem::path& path) {
  WavResult result = LoadWavFile(path);
  if (!result.ok()) {
    Log::Error("Audio: WAV file '" + path.string() + "' refused: " + result.error);
    return false;
  }
  Add(std::move(result.clip));
  return true;
}

}  // namespace vigil
