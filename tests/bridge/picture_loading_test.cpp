// Loading a picture the player picked: the file's PNG or JPEG bytes become a texture, scaled to
// 1024 wide through the bridge's scaler when wider (the height in single precision, at least one
// row), with the fixed progress lines; a missing, empty or bad file gives none and its line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeWorld.h"
#include "bridge/HostClasses.h"
#include "bridge/platform/PlatformUtilies.h"
#include "player/assets/Texture.h"
#include "player/image/BilinearScale.h"
#include "support/PictureFiles.h"

using namespace testsupport;

namespace {

// Writes generated picture files into a test world's persistent folder, loads them through the
// platform helper, and checks the texture's size together with the progress lines in the log. The
// scaler is taken from the bridge's slot, so each test decides whether one is registered and how
// it behaves. Cases that share a world clear the log just before loading, because the lines are
// compared as a complete list.
struct PictureLoadingTest : ::testing::Test {
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (world.persistent / name).string();
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }
  bridgetest::BridgeWorld world;
};

TEST_F(PictureLoadingTest, WidePicturesAreScaledTo1024ThroughTheRegisteredScaler) {
  struct Case {
    const char* what;
    int width, height;
    bool jpeg, scaler;
    int expectedWidth, expectedHeight;
  };
  // The height follows the width's ratio: 1001 rows at 1024 / 2048 give 500.5 and end as 500. For
  // 5000 x 2 the ratio leaves about 0.4 of a row, which is raised to 1.
  const std::vector<Case> cases = {
      {"PNG 2048 x 1536", 2048, 1536, false, true, 1024, 768},
      {"JPEG 2048 x 1001", 2048, 1001, true, true, 1024, 500},
      {"PNG 2048 x 1536 without a scaler", 2048, 1536, false, false, 2048, 1536},
      {"JPEG 1000 wide", 1000, 700, true, true, 1000, 700},
      {"PNG 5000 x 2: at least one row", 5000, 2, false, true, 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlobalBridge::BilinearScaleTexture = c.scaler ? player::BilinearScaleTexture : nullptr;
    const auto pixels = GradientPixels(c.width, c.height);
    // Both formats are written under the same neutral file name, so the loader has to tell PNG
    // from JPEG by the bytes.
    const std::string path = Write(
        "pick.bin", c.jpeg ? EncodeJpeg(pixels, c.width, c.height) : EncodePng(pixels, c.width, c.height));
    world.log.Clear();
    const auto texture = PlatformUtilies::LoadImageAsTexture(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), c.expectedWidth);
    EXPECT_EQ(texture->Height(), c.expectedHeight);
    std::vector<std::string> lines = {"load image path " + path, "load image exist", "load image exist 2"};
    // The extra line depends on the file's width and not on any scaling: the case without a scaler
    // expects it too and keeps its 2048 columns.
    if (c.width > 1024) lines.push_back("load image exist 3");
    EXPECT_EQ(world.LogLines("load image"), lines);
  }
}

TEST_F(PictureLoadingTest, MissingEmptyAndBadFilesGiveNoneWithTheirLines) {
  const auto png = EncodePng(GradientPixels(16, 16), 16, 16);
  struct Case {
    const char* what;
    // A function rather than a path, so that each file is written when its case runs.
    std::function<std::string()> file;
    std::vector<std::string> lines;  // after "load image path ..."
  };
  // The lines show how far a load got: a missing file stops after the path, an empty one after the
  // first check, and bad contents only in decoding. The last file declares 60000 x 60000, or 3.6
  // billion pixels, and is refused on that declared size.
  const std::vector<Case> cases = {
      {"missing", [&] { return (world.persistent / "none.png").string(); }, {}},
      {"empty", [&] { return Write("empty.png", {}); }, {"load image exist"}},
      {"not a picture",
       [&] {
         return Write("text.png", {'h', 'i'});
       },
       {"load image exist", "load image exist 2", "load image exception not a PNG or JPEG file"}},
      {"declared far too large",
       [&] { return Write("huge.png", WithPngSize(png, 60000, 60000)); },
       {"load image exist", "load image exist 2",
        "load image exception PNG of 60000 x 60000 pixels is over the budget of 67108864 pixels"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.file();
    world.log.Clear();
    EXPECT_EQ(PlatformUtilies::LoadImageAsTexture(path), nullptr);
    std::vector<std::string> lines = {"load image path " + path};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(world.LogLines("load image"), lines);
  }
}

TEST_F(PictureLoadingTest, AThrowingScalerGivesNoneAndItsLine) {
  GlobalBridge::BilinearScaleTexture = [](player::Texture&, int, int) {
    throw std::runtime_error("scaler broke");
  };
  // At 1500 columns the picture is over 1024, otherwise the throwing scaler would not be called.
  // The loader catches the exception and its text ends up in the log line.
  const std::string path = Write("wide.png", EncodePng(GradientPixels(1500, 10), 1500, 10));
  EXPECT_EQ(PlatformUtilies::LoadImageAsTexture(path), nullptr);
  EXPECT_EQ(world.LogLines("load image exception"),
            std::vector<std::string>{"load image exception scaler broke"});
}

TEST_F(PictureLoadingTest, TheChooserIsAskedWithTheReceiverAndThePersistentFolder) {
  world.Host(OrvelHot::HostClasses::ImageBridge, OrvelHot::HostMethods::getLocalImagePath);
  PlatformUtilies::LaunchImageChooser("PhotoPanel", "OnPicked");
  ASSERT_EQ(world.calls.size(), 1u);
  // The caller gives only the receiver and the method; the persistent folder is added by the
  // launcher as the third argument.
  EXPECT_EQ(world.calls[0].args, (player::HostArgs{std::string("PhotoPanel"), std::string("OnPicked"),
                                                   world.persistent.string()}));
}

}  // namespace
