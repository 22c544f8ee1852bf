// Writing images: the PNG rule (clamp to 0..1, x 255, round; rows top first) read back through
// libpng, and OpenEXR FLOAT channels that give the same float bits back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "player/assets/Texture.h"
#include "player/image/ExrFile.h"
#include "player/image/PngReader.h"
#include "player/image/PngWriter.h"
#include "support/TempFolder.h"

using namespace player;

TEST(PngWriter, ChannelsAreClampedScaledAndRounded) {
  struct Case {
    float in;
    int out;
  };
  // The scaled value is rounded with halves going up: 0.5 x 255 = 127.5 gives 128, while an input
  // that scales to 0.49 gives 0. NaN compares false with both bounds, so an ordinary clamp could
  // let it through; it has to come out as 0.
  const Case cases[] = {{-1, 0},
                        {0, 0},
                        {0.5f / 255, 1},
                        {0.49f / 255, 0},
                        {127.5f / 255, 128},
                        {0.5f, 128},
                        {1, 255},
                        {7.5f, 255},
                        {std::numeric_limits<float>::infinity(), 255},
                        {std::nanf(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(PngWriter::Quantise(c.in), c.out) << c.in;
}

TEST(PngWriter, WritesRowsTopFirstAndReadsBackThroughLibpng) {
  RenderTexture image("i", {2, 2, 0, FilterMode::Point});
  // Row 0 of a render texture is the bottom one, while a PNG stores its top row first, so the
  // encoder has to reverse the rows.
  image.At(0, 0) = {1, 0, 0, 1};     // bottom left
  image.At(1, 0) = {0, 1, 0, 1};     // bottom right
  image.At(0, 1) = {0, 0, 1, 0.5f};  // top left
  image.At(1, 1) = {2, 2, 2, 1};     // top right, brighter than white
  const std::vector<std::uint8_t> bytes = PngWriter::Encode(image);
  Texture decoded;
  ASSERT_EQ(PngReader::Read(bytes, decoded), std::nullopt);
  ASSERT_EQ(decoded.Width(), 2);
  const std::vector<std::uint8_t> pixels(decoded.Pixels().begin(), decoded.Pixels().end());
  // The y = 1 row comes first: blue with alpha 0.5 x 255 = 127.5 rounded to 128, then the 2s
  // clamped to 255. Red and green of y = 0 follow.
  const std::vector<std::uint8_t> expected{0,   0, 255, 128, 255, 255, 255, 255,
                                           255, 0, 0,   255, 0,   255, 0,   255};
  EXPECT_EQ(pixels, expected);
}

TEST(ImageFiles, ExrKeepsFloatBitsAndUnwritablePathsAreReported) {
  testsupport::TempFolder folder;
  RenderTexture image("i", {3, 2, 0, FilterMode::Point});
  // Values that 8-bit or half-float channels would change: a negative, a tiny one, fractions such
  // as 0.1, and 65504.5, just above the largest half float, 65504. The comparison after reading
  // back is exact, with no tolerance.
  image.At(0, 0) = {1.5f, -0.25f, 1e-7f, 1};
  image.At(2, 1) = {0.1f, 0.2f, 0.3f, 0.4f};
  image.At(1, 1) = {65504.5f, 3.14159274f, 0, 0};
  const std::string path = (std::filesystem::path(folder.Path()) / "f.exr").string();
  ASSERT_EQ(ExrFile::Write(image, path), "");
  std::string error;
  auto back = ExrFile::Read(path, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->Width(), 3);
  ASSERT_EQ(back->Height(), 2);
  EXPECT_EQ(back->Pixels(), image.Pixels());

  // The folders in between do not exist, so neither writer can open its file; each must say so in
  // the string it returns, where empty means success.
  const std::string missing = (std::filesystem::path(folder.Path()) / "no" / "such" / "f").string();
  EXPECT_NE(ExrFile::Write(image, missing + ".exr"), "");
  EXPECT_NE(PngWriter::Write(image, missing + ".png"), "");
  EXPECT_EQ(ExrFile::Read(missing + ".exr", error), nullptr);
  EXPECT_NE(error, "");
}
