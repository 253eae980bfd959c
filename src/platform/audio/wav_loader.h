#pragma once
// Reads PCM WAV files (8, 16, 24 or 32-bit integer, 32-bit float; mono or stereo) into clips.
// Every size in the header is checked against the file before anything is allocated, so a
// damaged or hostile file is refused with its reason instead of read past its end.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace vigil {

class AudioClip;

struct WavResult {
  std::shared_ptr<AudioClip> clip;  // null when refused
  std::string error;                // why, when refused
  bool ok() const { return clip != nullptr; }
};

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxWavBytes = 64u * 1024u * 1024u;

WavResult ParseWav(std::string name, std::span<const std::uint8_t> bytes);
// The clip is named after the file's stem.
WavResult LoadWavFile(const std::filesystem::path& path);

}  // namespace vigil
