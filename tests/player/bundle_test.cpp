// Resource bundles: the write/open round trip, assets and their order, scenes and templates
// registered while open, damaged files that open to none, checksum and offset, asset unloading.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/bundle/BundleContents.h"
#include "player/bundle/BundleFormat.h"
#include "player/bundle/BundleOpenOperation.h"
#include "player/bundle/ResourceBundle.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/scene/LoadedAssets.h"
#include "player/scene/SceneManager.h"
#include "player/scene/ScriptHost.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

using namespace player;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The scene stored by Writer(). The tests look for exactly this shape: a GameRoot carrying a
// ScriptHost, with one Camera child.
SceneDescription InitialScene() {
  ObjectDescription root{"GameRoot", true, {"ScriptHost"}, {ObjectDescription{"Camera", true, {}, {}}}};
  return SceneDescription{{root}};
}

struct BundleTest : ::testing::Test {
  testsupport::TestEngine test;
  testsupport::TempFolder folder;
  // The bytes include a zero, a two-byte UTF-8 character and 0xFF, which is never valid in UTF-8.
  // Code that stops at a terminator or treats the payload as text would therefore fail the
  // comparison.
  const Bytes textBytes = {'h', 'i', 0, 0xC3, 0xA9, '\n', 0xFF};

  // Scene registrations are static state shared by the whole process, so they are reset before and
  // after each test. A bundle left open by one test must not make HasScene true in the next.
  void SetUp() override {
    SceneManager::Reset();
    EngineLog::SetEcho(false);
  }
  void TearDown() override {
    SceneManager::Reset();
    EngineLog::SetEcho(true);
  }

  // Builds the reference bundle of six assets, in an order that is not alphabetical so that a
  // sorting reader is noticed. The damage tests depend on "zeta.txt" coming first, and on
  // "alfa.txt" having the same eight-character length so it can overwrite that name in place.
  // "empty" covers a payload of zero bytes.
  ResourceBundleWriter Writer() const {
    ResourceBundleWriter writer;
    writer.AddTextAsset("zeta.txt", textBytes)
        .AddScene("InitialScene", InitialScene())
        .AddTextAsset("lua2/main.lua", std::string("print('hi')"))
        .AddObjectTemplate(
            "Box.orvtemplate",
            ObjectDescription{"Box", true, {"ScriptHost"}, {ObjectDescription{"Lid", true, {}, {}}}})
        .AddTextAsset("empty", Bytes{})
        .AddTextAsset("alfa.txt", std::string("same name length as zeta.txt"));
    return writer;
  }
  // Opening the stream replaces a file of the same name, which lets the damage loop reuse one
  // path. The stream closes when the function returns, so the bytes are written out before the
  // caller opens the bundle.
  std::string WriteFile(const std::string& name, const Bytes& bytes) const {
    const auto path = folder.Path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // Runs frames until the open operation finishes, whether it succeeded or not, so callers must
  // still check Bundle(). The defaults mean no checksum comparison and a bundle that starts at the
  // first byte of the file. The wait uses EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  std::shared_ptr<BundleOpenOperation> OpenAndWait(const std::string& path, std::uint32_t crc = 0,
                                                   std::uint64_t offset = 0) {
    auto op = ResourceBundle::LoadFromFileAsync(path, crc, offset);
    EXPECT_TRUE(test.RunUntil([&] { return op->IsDone(); }, 30.0)) << path;
    return op;
  }
};

TEST_F(BundleTest, RoundTripKeepsAssetsInOrder) {
  const std::string path = (folder.Path() / "round.orvbundle").string();
  Writer().WriteToFile(path);
  auto op = OpenAndWait(path);
  auto bundle = op->Bundle();
  ASSERT_TRUE(bundle) << op->FailureReason();
  EXPECT_EQ(bundle->Name(), path);
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"zeta.txt", "InitialScene", "lua2/main.lua",
                                                                  "Box.orvtemplate", "empty", "alfa.txt"}));

  auto text = bundle->LoadAsset<TextAsset>("zeta.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Name(), "zeta.txt");
  EXPECT_EQ(text->Bytes(), textBytes);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("lua2/main.lua")->Text(), "print('hi')");
  auto empty = bundle->LoadAsset<TextAsset>("empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Bytes().empty());
  // Both sides are shared pointers, so this compares identity: an equal copy of the asset would
  // fail.
  EXPECT_EQ(bundle->LoadAsset("zeta.txt"), text) << "a second load gives the same asset";

  auto scene = bundle->LoadAsset<SceneAsset>("InitialScene");
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->Description().objects.size(), 1u);
  EXPECT_EQ(scene->Description().objects[0].name, "GameRoot");
  EXPECT_EQ(scene->Description().objects[0].children.at(0).name, "Camera");
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("InitialScene"), nullptr) << "a scene is not a text asset";
  EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
}

TEST_F(BundleTest, OpenBundleServesItsScenesAndTemplates) {
  const std::string path = (folder.Path() / "scenes.orvbundle").string();
  Writer().WriteToFile(path);
  // An object from before the scene load. It must be gone afterwards, which shows that the load
  // replaces the current objects instead of adding to them.
  test.Engine().CreateObject("LauncherRoot");
  EXPECT_FALSE(SceneManager::HasScene("InitialScene"));
  auto bundle = OpenAndWait(path)->Bundle();
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(SceneManager::HasScene("InitialScene"));

  auto load = SceneManager::LoadSceneAsync("InitialScene");
  ASSERT_TRUE(load);
  ASSERT_TRUE(test.RunUntil([&] { return load->IsDone(); }, 5.0));
  // The objects are looked up one frame after the operation reports done, so the test does not
  // demand that they exist at the very moment IsDone turns true.
  test.RunFrame();
  SceneObject* root = test.Engine().Find("GameRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->GetComponent<ScriptHost>(), nullptr);
  EXPECT_NE(root->FindChild("Camera"), nullptr);
  EXPECT_EQ(test.Engine().Find("LauncherRoot"), nullptr);

  ASSERT_TRUE(test.Engine().HasTemplate("Box")) << "registered under its name without the extension";
  EXPECT_FALSE(test.Engine().HasTemplate("Box.orvtemplate"));
  auto box = test.Engine().Instantiate("Box");
  EXPECT_EQ(box->Name(), "Box(Clone)");
  EXPECT_NE(box->GetComponent<ScriptHost>(), nullptr);
  EXPECT_NE(box->FindChild("Lid"), nullptr);

  // Taken before the unload because LoadAsset gives null afterwards. Unload(false) withdraws the
  // bundle's scene and names but leaves assets already handed out alone.
  auto kept = bundle->LoadAsset<TextAsset>("zeta.txt");
  bundle->Unload(false);
  EXPECT_TRUE(bundle->IsUnloaded());
  EXPECT_FALSE(SceneManager::HasScene("InitialScene"));
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_EQ(bundle->LoadAsset("zeta.txt"), nullptr);
  EXPECT_EQ(kept->Bytes(), textBytes) << "an asset taken before the unload stays usable";
}

// Offsets into the reference file, whose first record is the text asset "zeta.txt".
constexpr std::size_t kCountAt = 8;
// The header is twelve bytes: four of magic, a four-byte version at 4 and the four-byte count at
// 8.
constexpr std::size_t kFirstRecordAt = 12;
// A record starts with one kind byte, so the two-byte name length sits at 13 and the name itself
// at 15.
constexpr std::size_t kFirstNameLengthAt = kFirstRecordAt + 1;
// Skips the kind byte, the two length bytes and the name: 12 + 3 + 8 = 23. A first asset with a
// name of another length would move this offset.
constexpr std::size_t kFirstPayloadLengthAt = kFirstRecordAt + 3 + 8;  // "zeta.txt" is 8 bytes

// Overwrites four bytes with the value, lowest byte first, so 7 becomes 07 00 00 00. There is no
// bounds check: the caller must make sure that at + 4 does not exceed the size.
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(BundleTest, DamagedFilesOpenToNone) {
  const Bytes good = Writer().ToBytes();
  // Guards the offsets above. If the layout or the asset order changed, the cases would damage
  // other bytes and could still be refused, but no longer for the reason they name.
  ASSERT_EQ(std::memcmp(good.data() + kFirstRecordAt + 3, "zeta.txt", 8), 0);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // Each case breaks one rule of the format. Ten bytes cut the count in half, since it occupies
  // bytes 8 to 11. A count of 7 promises one record more than the six written. A payload length
  // equal to the file size must overrun, because the payload begins well after byte 0. The name
  // length 0xFFFF claims 65535 bytes, and 0xC0 can never begin a valid UTF-8 character. The last
  // two cases check that the content ends exactly where the file does.
  const std::vector<Case> cases = {
      {"empty file", [](Bytes& b) { b.clear(); }},
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }},
      {"truncated header", [](Bytes& b) { b.resize(10); }},
      {"unknown version", [](Bytes& b) { PutU32(b, 4, 2); }},
      {"huge count", [](Bytes& b) { PutU32(b, kCountAt, 0xFFFFFFFFu); }},
      {"count one more than the records", [](Bytes& b) { PutU32(b, kCountAt, 7); }},
      {"asset length past the end",
       [](Bytes& b) { PutU32(b, kFirstPayloadLengthAt, static_cast<std::uint32_t>(b.size())); }},
      {"asset length at the maximum", [](Bytes& b) { PutU32(b, kFirstPayloadLengthAt, 0xFFFFFFFFu); }},
      {"name length past the end",
       [](Bytes& b) { b[kFirstNameLengthAt] = 0xFF, b[kFirstNameLengthAt + 1] = 0xFF; }},
      {"empty name", [](Bytes& b) { b[kFirstNameLengthAt] = 0, b[kFirstNameLengthAt + 1] = 0; }},
      {"name not UTF-8", [](Bytes& b) { b[kFirstRecordAt + 3] = 0xC0; }},
      {"repeated name", [](Bytes& b) { std::memcpy(b.data() + kFirstRecordAt + 3, "alfa.txt", 8); }},
      {"unknown kind", [](Bytes& b) { b[kFirstRecordAt] = 9; }},
      {"text asset marked as a scene", [](Bytes& b) { b[kFirstRecordAt] = 2; }},
      {"byte after the last asset", [](Bytes& b) { b.push_back(0); }},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy, so damage does not add up from one case to the next.
    Bytes bytes = good;
    c.damage(bytes);
    const std::string path = WriteFile("damaged.orvbundle", bytes);
    auto op = OpenAndWait(path);
    EXPECT_TRUE(op->IsDone()) << c.name;
    EXPECT_EQ(op->Bundle(), nullptr) << c.name;
    EXPECT_FALSE(op->FailureReason().empty()) << c.name;
  }
  // Several damaged files still hold an intact scene record behind the broken first one.
  // Registration must therefore wait until the whole file has been accepted.
  EXPECT_FALSE(SceneManager::HasScene("InitialScene")) << "a refused file registered its scene";
}

// Decodes in memory without files or frames, which makes trying every length cheap. The full
// length is accepted first and the loop stops one byte short of it. A cut exactly between two
// records must fail too, because the count still promises six.
TEST_F(BundleTest, EveryShorterPrefixIsRefused) {
  const Bytes good = Writer().ToBytes();
  ASSERT_TRUE(BundleContents::Decode(good));
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(BundleContents::Decode(std::span(good.data(), size))) << "prefix of " << size << " bytes";
  }
}

// A missing file and a folder in place of a file must both finish the operation with a null
// bundle, instead of leaving it pending.
TEST_F(BundleTest, MissingFileOpensToNone) {
  auto op = OpenAndWait((folder.Path() / "nowhere.orvbundle").string());
  EXPECT_EQ(op->Bundle(), nullptr);
  auto dir = OpenAndWait(folder.Path().string());
  EXPECT_EQ(dir->Bundle(), nullptr);
}

TEST_F(BundleTest, ChecksumAndOffsetAreHonoured) {
  const Bytes good = Writer().ToBytes();
  const std::uint32_t crc = BundleFormat::Crc32(good);
  Bytes prefixed = {'j', 'u', 'n', 'k', '!', '!', '!'};
  // The seven junk bytes put the bundle at offset 7. Opened from 0 the file fails, and opened from
  // 7 it passes with the checksum of the bundle bytes alone, so the checksum covers what follows
  // the offset and not the whole file.
  prefixed.insert(prefixed.end(), good.begin(), good.end());
  const std::string plain = WriteFile("plain.orvbundle", good);
  const std::string shifted = WriteFile("shifted.orvbundle", prefixed);

  EXPECT_TRUE(OpenAndWait(plain, crc)->Bundle());
  // Flipping the lowest bit gives a checksum that is certain to differ from the right one.
  EXPECT_EQ(OpenAndWait(plain, crc ^ 1u)->Bundle(), nullptr);
  EXPECT_EQ(OpenAndWait(shifted)->Bundle(), nullptr);
  auto atOffset = OpenAndWait(shifted, crc, 7)->Bundle();
  ASSERT_TRUE(atOffset);
  EXPECT_EQ(atOffset->GetAllAssetNames().size(), 6u);
  // One byte past the end of the file; the offset has to be refused before any reading starts from
  // it.
  EXPECT_EQ(OpenAndWait(shifted, 0, prefixed.size() + 1)->Bundle(), nullptr);
}

// The nine ASCII digits are the customary check input for CRC-32, and this result belongs to the
// variant used by zlib and PNG. A wrong polynomial, start value or final inversion changes it.
TEST_F(BundleTest, Crc32MatchesTheCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(BundleFormat::Crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0xCBF43926u);
}

TEST_F(BundleTest, WriterRefusesWhatTheReaderWouldRefuse) {
  ResourceBundleWriter writer;
  writer.AddTextAsset("a", std::string("x"));
  EXPECT_THROW(writer.AddTextAsset("a", std::string("y")), std::invalid_argument);
  EXPECT_THROW(writer.AddTextAsset("", std::string("y")), std::invalid_argument);
  // C0 80 is an overlong encoding of the zero character, which strict UTF-8 forbids.
  EXPECT_THROW(BundleFormat::Serialize({BundleRecord{BundleAssetKind::TextAsset, "\xC0\x80", nullptr}}),
               std::invalid_argument);
  // The name length field has two bytes and holds at most 65535. Without this refusal, 70000 would
  // be cut to 70000 - 65536 = 4464 and the reader would lose its place in the file.
  EXPECT_THROW(
      BundleFormat::Serialize({BundleRecord{BundleAssetKind::TextAsset, std::string(70000, 'n'), nullptr}}),
      std::invalid_argument);
}

TEST_F(BundleTest, UnloadUnusedAssetsReleasesOnlyUnheldAssets) {
  const std::string path = (folder.Path() / "assets.orvbundle").string();
  Writer().WriteToFile(path);
  auto bundle = OpenAndWait(path)->Bundle();
  ASSERT_TRUE(bundle);
  LoadedAssets::ReleaseUnreferenced();  // what earlier tests left behind
  // The baseline is taken after the release, so the later counts measure only the assets this test
  // loads.
  const std::size_t before = LoadedAssets::Count();
  auto held = bundle->LoadAsset<TextAsset>("zeta.txt");
  // The temporary shared pointer dies at the end of this statement. From then on only the engine's
  // own record of loaded assets keeps this one alive.
  std::weak_ptr<const BundleAsset> dropped = bundle->LoadAsset("lua2/main.lua");
  EXPECT_FALSE(dropped.expired()) << "a loaded asset stays in memory until unused assets are unloaded";
  EXPECT_EQ(LoadedAssets::Count(), before + 2);

  auto unload = SceneManager::UnloadUnusedAssets();
  // The release happens during a frame, not inside the call, so the operation is still pending
  // here.
  EXPECT_FALSE(unload->IsDone());
  test.RunFrame();
  EXPECT_TRUE(unload->IsDone());
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(LoadedAssets::Count(), before + 1);
  // The held asset kept its entry, so loading it again finds the same object instead of making a
  // second one.
  EXPECT_EQ(bundle->LoadAsset("zeta.txt"), held);

  // Unloading with all loaded objects lets go of the held one's entry too; its holder keeps it.
  auto op = bundle->UnloadAsync(true);
  test.RunFrame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(bundle->IsUnloaded());
  // Back to the baseline although the held asset still exists: its entry is dropped, while the
  // test's own shared pointer keeps the object and its bytes valid.
  EXPECT_EQ(LoadedAssets::Count(), before);
  EXPECT_EQ(held->Bytes(), textBytes);
}

}  // namespace
