#include "platform/audio/wav_loader.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace vigil {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  // WAV numbers are little-endian: bytes 44 AC 00 00 give 0xAC44 = 44100. Each byte is widened
  // before the shift, since a high top byte would not fit a signed int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

WavResult Refuse(std::string why) { return WavResult{nullptr, std::move(why)}; }

float Sample(const std::uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::uint32_t u = U32(p);
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  switch (bits) {
    case 8:
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
      // Three bytes only: the last sample of the data ends the buffer.
      const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16);
      std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default:
      return static_cast<float>(static_cast<std::int32_t>(U32(p))) / 2147483648.0f;
  }
}

}  // namespace

WavResult ParseWav(std::string name, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxWavBytes) return Refuse("file is larger than " + std::to_string(kMaxWavBytes) + " bytes");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Refuse("not a RIFF/WAVE file");
  const std::uint8_t* fmt = nullptr;
  std::uint32_t fmtSize = 0;
  const std::uint8_t* data = nullptr;
  std::uint32_t dataSize = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::uint32_t size = U32(chunk + 4);
    // The loop condition has made sure that at + 8 fits, so this subtraction cannot wrap below
    // zero.
    if (size > bytes.size() - at - 8) {
      return Refuse("chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) + "' of " + std::to_string(size) +
                    " bytes runs past the end of the file");
    }
    // Other chunks are passed over, these two may come in either order, and a repeated one
    // replaces the earlier.
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      fmt = chunk + 8;
      fmtSize = size;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = size;
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1u);  // chunks are padded to even sizes
  }
  if (!fmt) return Refuse("no 'fmt ' chunk");
  if (fmtSize < 16) return Refuse("'fmt ' chunk is " + std::to_string(fmtSize) + " bytes, needs 16");
  if (!data) return Refuse("no 'data' chunk");

  std::uint16_t format = U16(fmt);
  const int channels = U16(fmt + 2);
  const std::uint32_t rate = U32(fmt + 4);
  const std::uint16_t blockAlign = U16(fmt + 12);
  const int bits = U16(fmt + 14);
  if (format == kFormatExtensible) {
    if (fmtSize < 40) return Refuse("extensible 'fmt ' chunk is too short");
    format = U16(fmt + 24);  // the first two bytes of the sub-format GUID carry the format tag
  }
  const bool isFloat = format == kFormatFloat;
  if (format != kFormatPcm && !isFloat) return Refuse("format " + std::to_string(format) + " is not PCM or float");
  if (channels < 1 || channels > 2) return Refuse(std::to_string(channels) + " channels (1 or 2 are played)");
  if (rate < 1000 || rate > 192000)
    return Refuse("sample rate " + std::to_string(rate) + " Hz is outside 1000..192000");
  if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return Refuse(std::to_string(bits) + "-bit samples are not read");
  const int bytesPerSample = bits / 8;
  // This also rules out a zero block size before the division below, as channels and bits are
  // already known to be at least 1 and 8.
  if (blockAlign != channels * bytesPerSample)
    return Refuse("block size " + std::to_string(blockAlign) + " does not match " + std::to_string(channels) +
                  " channel(s) of " + std::to_string(bits) + " bits");
  // Rounds down, so a cut-off last frame is dropped: 1001 bytes of 16-bit stereo are 250 frames of
  // 4 bytes, with 1 left over.
  const std::size_t frames = dataSize / blockAlign;
  if (static_cast<double>(frames) / rate > AudioClip::kMaxSeconds)
    return Refuse("clip is longer than " + std::to_string(static_cast<int>(AudioClip::kMaxSeconds)) + " s");

  std::vector<float> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = Sample(data + i * static_cast<std::size_t>(bytesPerSample), bits, isFloat);
  auto clip = AudioClip::Create(std::move(name), std::move(samples), channels, static_cast<int>(rate));
  if (!clip) return Refuse("clip could not be made");
  return WavResult{std::move(clip), {}};
}

WavResult LoadWavFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Refuse("cannot read: " + ec.message());
  if (size > kMaxWavBytes) return Refuse("file is larger than " + std::to_string(kMaxWavBytes) + " bytes");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse("cannot open");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Fails if the file has shrunk since its size was taken. An empty file passes with 0 bytes read
  // and is refused by ParseWav.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Refuse("cannot read the whole file");
  return ParseWav(path.stem().string(), bytes);
}

}  // namespace vigil
