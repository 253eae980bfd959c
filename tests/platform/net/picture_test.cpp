#include "platform/net/picture.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {
namespace {

// Callback for stb_image_write. The encoder may deliver its output in several pieces, so each one
// is appended to the string passed as context.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The last argument is the row stride in bytes: rows are packed without padding, so pixels must
// hold width * height * channels bytes.
std::string EncodePng(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
  std::string out;
  stbi_write_png_to_func(Append, &out, width, height, channels, pixels.data(), width * channels);
  return out;
}

// Every pixel different, so a swapped row, column or channel shows.
std::vector<std::uint8_t> Pattern(int width, int height, int channels) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The cast wraps at 256: x = 4, y = 2, c = 3 gives 355, stored as 99.
      for (int c = 0; c < channels; ++c) pixels.push_back(static_cast<std::uint8_t>(x * 40 + y * 7 + c * 60 + 1));
    }
  }
  return pixels;
}

TEST(DecodePicture, PngComesOutAsRgbaRowsFromTheTop) {
  auto rgba = Pattern(5, 3, 4);
  PictureResult result = DecodePicture(EncodePng(5, 3, 4, rgba));
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(result.picture.width, 5);
  EXPECT_EQ(result.picture.height, 3);
  EXPECT_EQ(result.picture.rgba, rgba);
}

TEST(DecodePicture, RowsStayTopDownWhateverTheDecoderWasToldElsewhere) {
  auto rgba = Pattern(3, 4, 4);
  // This flag is global to stb_image, so other code in the process could have set it; the decoder
  // must not depend on it.
  stbi_set_flip_vertically_on_load(1);
  PictureResult result = DecodePicture(EncodePng(3, 4, 4, rgba));
  // Reset before the assertions, because a failing ASSERT returns from the test and would leave
  // the flag on for later ones.
  stbi_set_flip_vertically_on_load(0);
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(result.picture.rgba, rgba);
}

TEST(DecodePicture, RgbGainsOpaqueAlpha) {
  auto rgb = Pattern(4, 2, 3);
  PictureResult result = DecodePicture(EncodePng(4, 2, 3, rgb));
  ASSERT_TRUE(result.ok()) << result.reason;
  ASSERT_EQ(result.picture.rgba.size(), 4u * 2u * 4u);
  // Source pixels take 3 bytes and decoded ones 4: pixel 1 is read from rgb[3..5] and lands in
  // rgba[4..6], with alpha at rgba[7].
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(result.picture.rgba[i * 4 + 0], rgb[i * 3 + 0]);
    EXPECT_EQ(result.picture.rgba[i * 4 + 1], rgb[i * 3 + 1]);
    EXPECT_EQ(result.picture.rgba[i * 4 + 2], rgb[i * 3 + 2]);
    EXPECT_EQ(result.picture.rgba[i * 4 + 3], 255);
  }
}

// The limits are inclusive: 8x6 passes, while one more column or row is refused.
TEST(DecodePicture, PixelLimitAppliesToEachSide) {
  struct Case {
    int width, height;
    bool fits;
  };
  const PictureLimits limits{8, 6};
  const Case cases[] = {{8, 6, true}, {1, 1, true}, {9, 6, false}, {8, 7, false}, {100, 1, false}};
  for (const auto& c : cases) {
    PictureResult result = DecodePicture(EncodePng(c.width, c.height, 4, Pattern(c.width, c.height, 4)), limits);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.fits) {
      EXPECT_TRUE(result.ok()) << result.reason;
      EXPECT_EQ(result.picture.width, c.width);
    } else {
      EXPECT_EQ(result.error, PictureError::TooLarge);
      EXPECT_TRUE(result.picture.empty());
      EXPECT_NE(result.reason.find("exceeds 8x6"), std::string::npos) << result.reason;
    }
  }
}

TEST(DecodePicture, HugeSizeInTheHeaderIsRefusedBeforeDecoding) {
  // A real 1x1 PNG whose header claims a size that would need 100 MB or 40 GB to decode.
  struct Case {
    std::uint32_t side;
    PictureError error;
    const char* reason;
  };
  const Case cases[] = {{5000, PictureError::TooLarge, "5000x5000 exceeds 4096x4096"},
                        {100000, PictureError::TooLarge, "100000x100000 exceeds 4096x4096"}};
  for (const auto& c : cases) {
    std::string png = EncodePng(1, 1, 4, Pattern(1, 1, 4));
    ASSERT_GT(png.size(), 24u);
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = static_cast<char>((c.side >> (24 - 8 * i)) & 0xFF);  // width, big-endian
      png[20 + i] = static_cast<char>((c.side >> (24 - 8 * i)) & 0xFF);  // height
    }
    PictureResult result = DecodePicture(png);
    EXPECT_EQ(result.error, c.error) << c.side << ": " << result.reason;
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_TRUE(result.picture.rgba.empty());
  }
}

// The half file still has an intact 16x16 header, so it passes the size check and can fail only
// while the pixels are decoded.
TEST(DecodePicture, BrokenDataIsADecodeError) {
  std::string png = EncodePng(16, 16, 4, Pattern(16, 16, 4));
  const std::string cases[] = {
      "", "this is not a picture at all", std::string("\x89PNG\r\n\x1a\n", 8),  // signature only
      png.substr(0, png.size() / 2),                                            // cut in the middle of the pixel data
  };
  for (const auto& bytes : cases) {
    PictureResult result = DecodePicture(bytes);
    EXPECT_EQ(result.error, PictureError::Decode) << "bytes: " << bytes.size();
    EXPECT_FALSE(result.reason.empty());
    EXPECT_TRUE(result.picture.empty());
  }
}

}  // namespace
}  // namespace vigil

// In the library, but its header only declares it where the writer's code is compiled.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace vigil {
namespace {

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Chunk(std::string& png, std::string_view type, std::string_view body) {
  for (int i = 0; i < 4; ++i) png += static_cast<char>((body.size() >> (24 - 8 * i)) & 0xFF);
  const std::string typed = std::string(type) + std::string(body);
  png += typed;
  const std::uint32_t crc = Crc32(typed);
  for (int i = 0; i < 4; ++i) png += static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
}

// A WxH 8-bit RGBA PNG whose image data inflates to `inflated` bytes, whatever its size needs.
std::string PngInflatingTo(std::uint32_t width, std::uint32_t height, int inflated) {
  std::vector<unsigned char> raw(static_cast<std::size_t>(inflated), 0);
  int zlen = 0;
  unsigned char* z = stbi_zlib_compress(raw.data(), inflated, &zlen, 9);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (std::uint32_t v : {width, height})
    for (int i = 0; i < 4; ++i) ihdr += static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", std::string_view(reinterpret_cast<const char*>(z), static_cast<std::size_t>(zlen)));
  Chunk(png, "IEND", {});
  std::free(z);  // stb_image_write allocates with malloc
  return png;
}

// A small file whose data inflates far past what its header's size needs is refused without
// the decoder growing its buffer to match.
TEST(DecodePicture, DataThatInflatesPastItsSizeIsRefusedBeforeDecoding) {
  const std::string bomb = PngInflatingTo(1, 1, 32 << 20);
  ASSERT_LT(bomb.size(), 1u << 20);
  PictureResult result = DecodePicture(bomb);
  EXPECT_EQ(result.error, PictureError::TooLarge) << result.reason;
  EXPECT_EQ(result.reason, "its image data inflates past the 5 bytes its size needs");
  EXPECT_TRUE(result.picture.rgba.empty());

  // Exactly what the size needs decodes; a size whose pixels alone pass the limit is refused.
  const std::string exact = PngInflatingTo(2, 2, 2 * (1 + 2 * 4));
  EXPECT_TRUE(DecodePicture(exact).ok()) << DecodePicture(exact).reason;
  PictureLimits small;
  small.maxInflatedBytes = 1000;
  PictureResult big = DecodePicture(PngInflatingTo(100, 100, 100 * 401), small);
  EXPECT_EQ(big.error, PictureError::TooLarge);
  EXPECT_EQ(big.reason, "its pixels need 40100 bytes, more than 1000");
}

// A chunk cut off at the end of the file, stating a gigabyte of data: the decoder would size
// its buffer from that length before finding the data missing.
TEST(DecodePicture, AChunkCutOffAtTheEndIsRefusedBeforeDecoding) {
  std::string png = EncodePng(3, 2, 1, Pattern(3, 2, 1));
  ASSERT_EQ(png.substr(png.size() - 8, 4), "IEND");
  png.resize(png.size() - 12);
  for (const std::string& tail : {std::string("\x50\x0d\x0d\xbe"
                                              "IDAT",
                                              8),
                                  std::string("\x50\x0d\x0d", 3)}) {
    const PictureResult r = DecodePicture(png + tail);
    EXPECT_EQ(r.error, PictureError::Decode) << r.reason;
    EXPECT_EQ(r.reason, "a chunk runs past the end of the file");
  }
  EXPECT_TRUE(DecodePicture(png + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)).ok());
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

// Inputs the picture fuzzer found (tests/fuzz/regressions/fuzz_picture): each is refused
// with a reason to log.
TEST(DecodePicture, FuzzerFindingsAreRefusedWithAReason) {
  const std::filesystem::path dir = std::filesystem::path(VIGIL_SOURCE_DIR) / "tests/fuzz/regressions/fuzz_picture";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PictureResult r = DecodePicture(bytes);
    EXPECT_FALSE(r.ok()) << entry.path();
    EXPECT_FALSE(r.reason.empty()) << entry.path();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vigil
