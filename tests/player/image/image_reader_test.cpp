// Picture readers: PNG and JPEG files the test writes decode into RGBA8 textures of their size;
// bad bytes are refused with a reason, a declared size over the pixel budget before anything is
// allocated for it; the bilinear scale keeps a picture's colours and refuses sizes out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/assets/Texture.h"
#include "player/image/BilinearScale.h"
#include "player/image/ImageDecoder.h"
#include "player/image/JpegReader.h"
#include "player/image/PngReader.h"
#include "support/PictureFiles.h"

using player::ImageDecoder;
using player::Texture;
using namespace testsupport;

namespace {

TEST(ImageReaderTest, PngAndJpegDecodeToTexturesOfTheirSize) {
  const std::vector<std::uint8_t> pixels = GradientPixels(37, 21);
  Texture png;
  ASSERT_EQ(ImageDecoder::LoadImage(png, EncodePng(pixels, 37, 21)), std::nullopt);
  EXPECT_EQ(png.Width(), 37);
  EXPECT_EQ(png.Height(), 21);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), png.Pixels().begin(), png.Pixels().end()));

  Texture jpeg;
  ASSERT_EQ(ImageDecoder::LoadImage(jpeg, EncodeJpeg(pixels, 37, 21)), std::nullopt);
  ASSERT_EQ(jpeg.Width(), 37);
  ASSERT_EQ(jpeg.Height(), 21);
  int worst = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    worst = std::max(worst, std::abs(pixels[i] - jpeg.Pixels()[i]));
  EXPECT_LE(worst, 12);  // lossy, but the same picture
}

TEST(ImageReaderTest, BadBytesAreRefusedWithAReason) {
  const std::vector<std::uint8_t> png = EncodePng(GradientPixels(8, 8), 8, 8);
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(GradientPixels(8, 8), 8, 8);
  std::vector<std::uint8_t> brokenPngBody = png;
  for (std::size_t i = 41; i < brokenPngBody.size() - 12; ++i) brokenPngBody[i] ^= 0x5A;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG or JPEG"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG"},
      {"PNG signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8), "PNG header"},
      {"PNG body damaged", brokenPngBody, "PNG"},
      {"JPEG marker only", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 4), "JPEG header"},
      {"PNG declared 100000 x 100000", WithPngSize(png, 100000, 100000), "over the budget"},
      {"PNG declared 9000 x 9000", WithPngSize(png, 9000, 9000), "over the budget"},
      {"JPEG declared 65000 x 65000", WithJpegSize(jpeg, 65000, 65000), "over the budget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture texture;
    const player::ImageReadError error = ImageDecoder::LoadImage(texture, c.bytes);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
    // Refused on the header: nothing was allocated for the declared size.
    if (std::string(c.reason) != "PNG") EXPECT_EQ(texture.Width() * texture.Height(), 1);
  }
}

TEST(ImageReaderTest, ThePixelBudgetBoundsEveryTextureSize) {
  EXPECT_TRUE(Texture::SizeAllowed(8192, 8192));
  EXPECT_FALSE(Texture::SizeAllowed(8192, 8193));
  EXPECT_FALSE(Texture::SizeAllowed(0, 10));
  EXPECT_FALSE(Texture::SizeAllowed(1ull << 40, 1ull << 40));  // the product would overflow
  Texture texture("t", 2, 2);
  EXPECT_THROW(texture.Reallocate(100000, 100000), std::invalid_argument);
  EXPECT_THROW(texture.Reallocate(0, 5), std::invalid_argument);
  EXPECT_EQ(texture.Width(), 2);
  EXPECT_EQ(texture.Pixels().size(), 16u);
}

TEST(BilinearScaleTest, ScalesToTheNewSizeKeepingTheColours) {
  // Left half red, right half blue: halving keeps the halves, the seam is their mean.
  Texture texture("t", 8, 2);
  auto px = texture.Pixels();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>(y * 8 + x) * 4];
      p[0] = x < 4 ? 255 : 0;
      p[2] = x < 4 ? 0 : 255;
      p[3] = 255;
    }
  }
  player::BilinearScaleTexture(texture, 4, 1);
  ASSERT_EQ(texture.Width(), 4);
  ASSERT_EQ(texture.Height(), 1);
  const auto out = texture.Pixels();
  EXPECT_EQ(out[0], 255);  // x 0: red
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[12], 0);  // x 3: blue
  EXPECT_EQ(out[14], 255);
  EXPECT_EQ(out[3], 255);  // alpha stays

  // Growing a single pixel repeats it.
  Texture one("one", 1, 1);
  one.Pixels()[0] = 10, one.Pixels()[1] = 20, one.Pixels()[2] = 30, one.Pixels()[3] = 40;
  player::BilinearScaleTexture(one, 3, 2);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(one.Pixels()[i * 4], 10);
    EXPECT_EQ(one.Pixels()[i * 4 + 3], 40);
  }

  EXPECT_THROW(player::BilinearScaleTexture(one, 0, 5), std::invalid_argument);
  EXPECT_EQ(one.Width(), 3);
}

}  // namespace
