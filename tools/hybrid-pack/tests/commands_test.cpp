// The other commands of hybrid-pack, run as the command line runs them: diff and patch round
// trips, bundles read back with the bundle reader, metadata images, inspect of stored files, and
// the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "PackTestSupport.h"
#include "ReleaseBuilder.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/crypto/Base64.h"
#include "data/crypto/Ed25519.h"
#include "player/bundle/BundleFormat.h"
#include "player/code/MetadataImage.h"
#include "player/scene/SceneDescription.h"
#include "support/HeapPeak.h"

namespace hybrid_pack::testing {
namespace {

// Runs a command with the given arguments.
int RunWith(int (*command)(CommandArgs), const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  return command(views);
}

Bytes Utf8(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(DiffPatchCommandTest, PatchOfADiffGivesTheNewFileBack) {
  ScratchFolder scratch;
  const Bytes base = RandomBytes(50000, 11);
  Bytes shorter(base.begin(), base.begin() + 30000);
  Bytes longer = ScatterChanges(base, 0.02, 12);
  longer.insert(longer.end(), base.begin(), base.begin() + 7000);
  const struct {
    const char* name;
    Bytes oldBytes;
    Bytes newBytes;
  } cases[] = {
      {"scattered changes", base, ScatterChanges(base, 0.01, 13)},
      {"shrinks", base, shorter},
      {"grows with a repeat", base, longer},
      {"from nothing", {}, base},
      {"to nothing", base, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path oldFile = scratch / "old", newFile = scratch / "new", patch = scratch / "patch",
                   result = scratch / "result";
    WriteBytes(oldFile, c.oldBytes);
    WriteBytes(newFile, c.newBytes);
    ASSERT_EQ(RunWith(&DiffCommand, {oldFile, newFile, patch}), 0);
    ASSERT_EQ(RunWith(&PatchCommand, {oldFile, patch, result}), 0);
    EXPECT_EQ(ReadBytes(result), c.newBytes);
    fs::remove(result);
  }
}

TEST(DiffPatchCommandTest, BadPatchOrUsageFailsAndWritesNothing) {
  ScratchFolder scratch;
  WriteBytes(scratch / "old", RandomBytes(1000, 14));
  WriteBytes(scratch / "bad-patch", RandomBytes(100, 15));
  EXPECT_EQ(RunWith(&PatchCommand, {scratch / "old", scratch / "bad-patch", scratch / "result"}), 1);
  EXPECT_EQ(RunWith(&DiffCommand, {scratch / "missing", scratch / "old", scratch / "patch"}), 1);
  EXPECT_EQ(RunWith(&DiffCommand, {scratch / "old", scratch / "old"}), 2);
  EXPECT_FALSE(fs::exists(scratch / "result"));
  EXPECT_FALSE(fs::exists(scratch / "patch"));
}

TEST(KeygenCommandTest, MakesAPrivateKeyOnlyItsOwnerReadsAndPrintsOnlyThePublicHalf) {
  ScratchFolder scratch;
  const fs::path key = scratch / "release.key";
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunWith(&KeygenCommand, {"--out", key}), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const Bytes pem = ReadBytes(key);
  const auto privateKey = OrvelHot::Ed25519PrivateKey::FromPem(std::string(pem.begin(), pem.end()));
  const std::string publicKey = OrvelHot::Base64::Encode(privateKey.PublicKey());
  EXPECT_EQ(ReadBytes(key.string() + ".pub"), Utf8(publicKey + "\n"));
  EXPECT_NE(printed.find("releasePublicKey: " + publicKey + "\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("PRIVATE KEY"), std::string::npos) << printed;

  // A second run never replaces the key.
  EXPECT_EQ(RunWith(&KeygenCommand, {"--out", key}), 1);
  EXPECT_EQ(ReadBytes(key), pem);
  EXPECT_EQ(RunWith(&KeygenCommand, {}), 2);
}

// Outputs are renamed over their target: one that is a link, a pipe or a folder is refused and
// stays what it was.
TEST(DiffPatchCommandTest, ATargetThatIsNotARegularFileIsRefused) {
  ScratchFolder scratch;
  WriteBytes(scratch / "old", RandomBytes(3000, 18));
  WriteBytes(scratch / "new", ScatterChanges(RandomBytes(3000, 18), 0.05, 19));
  ASSERT_EQ(RunWith(&DiffCommand, {scratch / "old", scratch / "new", scratch / "patch"}), 0);
  WriteBytes(scratch / "elsewhere", Utf8("keep me"));
  fs::create_symlink(scratch / "elsewhere", scratch / "link");
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  fs::create_directory(scratch / "folder");
  for (const char* target : {"link", "pipe", "folder"}) {
    SCOPED_TRACE(target);
    const auto kind = fs::symlink_status(scratch / target).type();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(&DiffCommand, {scratch / "old", scratch / "new", scratch / target}), 1);
    EXPECT_EQ(RunWith(&PatchCommand, {scratch / "old", scratch / "patch", scratch / target}), 1);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("it exists and is not a regular file"), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(scratch / target).type(), kind);
  }
  EXPECT_EQ(ReadBytes(scratch / "elsewhere"), Utf8("keep me"));
}

// A patch has no checksum of the file it applies to; the release history knows the plain data's
// MD5 of every release it holds, and patch checks the old file against it.
TEST(DiffPatchCommandTest, WithAHistoryTheOldFileMustBeOneOfItsReleases) {
  ScratchFolder scratch;
  TestKeys keys = TestKeys::Random();
  keys.WriteConfig(scratch / "build_config.json");
  WriteBytes(scratch / "r1" / "game_logic.so", AsCodeImage(RandomBytes(6000, 20)));
  WriteJson(scratch / "r1" / "release.json",
            {{"hybridID", "patch_hybrid"}, {"version", 1}, {"codeImages", {"game_logic.so"}}});
  BuildOptions options;
  options.release = scratch / "r1" / "release.json";
  options.config = scratch / "build_config.json";
  options.out = scratch / "out";
  const BuildResult built = ReleaseBuilder::Build(options);
  const fs::path history = scratch / "out" / "history" / "patch_hybrid";
  const fs::path released = scratch / "out" / "plain" / "patch_hybrid" / "data";
  Bytes newer = ReadBytes(released);
  newer.resize(newer.size() + 100, 0x33);
  WriteBytes(scratch / "newer", newer);
  ASSERT_EQ(RunWith(&DiffCommand, {released, scratch / "newer", scratch / "patch"}), 0);
  WriteBytes(scratch / "empty", {});
  WriteBytes(scratch / "garbage", RandomBytes(6000, 21));
  fs::create_directory(scratch / "no-history");

  struct Case {
    const char* name;
    fs::path old;
    fs::path history;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"the released data", released, history, 0, ""},
      {"an empty file", scratch / "empty", history, 1, "is not the plain data of any release in the history"},
      {"garbage", scratch / "garbage", history, 1, "is not the plain data of any release in the history"},
      {"a history with no release", released, scratch / "no-history", 1, "holds no release"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(scratch / "result");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(&PatchCommand, {c.old, scratch / "patch", scratch / "result", "--history", c.history}),
              c.status);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    if (c.status == 0) {
      EXPECT_EQ(ReadBytes(scratch / "result"), newer);
    } else {
      EXPECT_FALSE(fs::exists(scratch / "result"));
    }
  }
  EXPECT_FALSE(built.hashOut.empty());
  // Without a history the old file is not checked: a wrong one gives a wrong result, as the
  // usage says.
  EXPECT_EQ(RunWith(&PatchCommand, {scratch / "garbage", scratch / "patch", scratch / "result"}), 0);
  EXPECT_NE(ReadBytes(scratch / "result"), newer);
}

TEST(InspectCommandTest, AnInputWithoutEndIsRefusedAtItsBound) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith(&InspectCommand, {"/dev/zero"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "hybrid-pack inspect: /dev/zero is larger than 64 MiB, more than any record file\n");
}

TEST(BundleCommandTest, WrittenBundleReadsBackInOrder) {
  ScratchFolder scratch;
  const std::string scene = R"({"objects": [{"name": "GameRoot", "components": ["ScriptHost"],
                                             "children": [{"name": "Camera"}]}]})";
  const std::string object = R"({"name": "Dialog", "active": false})";
  WriteBytes(scratch / "InitialScene.json", Utf8(scene));
  WriteBytes(scratch / "Dialog.json", Utf8(object));
  WriteBytes(scratch / "main.lua", Utf8("print('main')\n"));
  WriteBytes(scratch / "lua" / "b.lua", Utf8("return 2\n"));
  WriteBytes(scratch / "lua" / "sub" / "a.lua", Utf8("return 1\n"));
  const fs::path out = scratch / "hybrid_initial.orvbundle";

  ASSERT_EQ(RunWith(&BundleCommand,
                    {"--out", out, "--scene", "InitialScene=" + (scratch / "InitialScene.json").string(),
                     "--text", "lua2/main.lua=" + (scratch / "main.lua").string(), "--text-dir",
                     "lua2/lib/=" + (scratch / "lua").string(), "--template",
                     "Dialog=" + (scratch / "Dialog.json").string()}),
            0);

  std::string why;
  const auto records = player::BundleFormat::Parse(ReadBytes(out), &why);
  ASSERT_TRUE(records) << why;
  const struct {
    player::BundleAssetKind kind;
    const char* name;
  } expected[] = {{player::BundleAssetKind::Scene, "InitialScene"},
                  {player::BundleAssetKind::TextAsset, "lua2/main.lua"},
                  {player::BundleAssetKind::TextAsset, "lua2/lib/b.lua"},
                  {player::BundleAssetKind::TextAsset, "lua2/lib/sub/a.lua"},
                  {player::BundleAssetKind::ObjectTemplate, "Dialog.orvtemplate"}};
  ASSERT_EQ(records->size(), std::size(expected));
  for (std::size_t i = 0; i < records->size(); ++i) {
    EXPECT_EQ((*records)[i].kind, expected[i].kind) << i;
    EXPECT_EQ((*records)[i].name, expected[i].name) << i;
  }
  EXPECT_EQ(*(*records)[1].payload, Utf8("print('main')\n"));
  EXPECT_EQ(*(*records)[3].payload, Utf8("return 1\n"));
  const Bytes& scenePayload = *(*records)[0].payload;
  const auto parsed =
      player::SceneDescription::FromJson(std::string(scenePayload.begin(), scenePayload.end()));
  ASSERT_EQ(parsed.objects.size(), 1u);
  EXPECT_EQ(parsed.objects[0].name, "GameRoot");
  ASSERT_EQ(parsed.objects[0].components.size(), 1u);
  EXPECT_EQ(parsed.objects[0].components[0].type, "ScriptHost");
  ASSERT_EQ(parsed.objects[0].children.size(), 1u);
  const Bytes& templatePayload = *(*records)[4].payload;
  EXPECT_FALSE(
      player::ObjectDescription::FromJson(std::string(templatePayload.begin(), templatePayload.end()))
          .active);
}

TEST(BundleCommandTest, BadAssetFailsAndWritesNothing) {
  ScratchFolder scratch;
  WriteBytes(scratch / "broken.json",
             Utf8(R"({"objects": [{"active": true}]})"));  // an object without a name
  WriteBytes(scratch / "a.lua", Utf8("return 1\n"));
  const fs::path out = scratch / "out.orvbundle";
  const std::string lua = (scratch / "a.lua").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"scene without a name", {"--out", out, "--scene", "S=" + (scratch / "broken.json").string()}, 1},
      {"missing file", {"--out", out, "--text", "lua2/x.lua=" + (scratch / "none.lua").string()}, 1},
      {"repeated asset name",
       {"--out", out, "--text", "lua2/a.lua=" + lua, "--text", "lua2/a.lua=" + lua},
       1},
      {"no assets", {"--out", out}, 2},
      {"asset without a name", {"--out", out, "--text", "=" + lua}, 2},
      {"no output", {"--text", "lua2/a.lua=" + lua}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunWith(&BundleCommand, c.args), c.status);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(MetadataCommandTest, WritesAnIntactImage) {
  ScratchFolder scratch;
  const Bytes body = RandomBytes(3000, 16);
  WriteBytes(scratch / "body", body);
  ASSERT_EQ(RunWith(&MetadataCommand,
                    {"--name", "Game.Logic", "--body", scratch / "body", "--out", scratch / "image"}),
            0);
  std::string why;
  const Bytes imageBytes = ReadBytes(scratch / "image");  // the parsed body points into these
  const auto image = player::MetadataImage::Parse(imageBytes, &why);
  ASSERT_TRUE(image) << why;
  EXPECT_EQ(image->imageName, "Game.Logic");
  EXPECT_EQ(Bytes(image->body.begin(), image->body.end()), body);

  EXPECT_EQ(RunWith(&MetadataCommand, {"--name", "", "--body", scratch / "body", "--out", scratch / "other"}),
            1);
  EXPECT_EQ(
      RunWith(&MetadataCommand, {"--name", "X", "--body", scratch / "none", "--out", scratch / "other"}), 1);
  EXPECT_EQ(RunWith(&MetadataCommand, {"--name", "X", "--out", scratch / "other"}), 2);
  EXPECT_FALSE(fs::exists(scratch / "other"));
}

TEST(InspectCommandTest, ARecordFileThatWouldPrintHugeIsRefusedWithinItsBudget) {
  // 10,000 references to one 100 KB text: a 150 KB file whose JSON form would take 2 GB.
  ScratchFolder scratch;
  const ChangeList::SharedText text(std::string(100000, 'p'));
  const ChangeList::ChangeList list("from", "to", std::nullopt,
                                    std::vector<ChangeList::SharedText>(10000, text), std::nullopt,
                                    std::nullopt);
  const auto bytes = ChangeList::BinarySerializer::ConvertToBytes(list);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_LT(bytes->size(), 160000u);
  WriteBytes(scratch / "list.bin", *bytes);

  testsupport::HeapPeak heap;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith(&InspectCommand, {scratch / "list.bin"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      error.find("is not a readable record file: the JSON form of the record graph would take more than"),
      std::string::npos)
      << error;
  if (testsupport::HeapPeak::Available()) EXPECT_LT(heap.PeakBytes(), std::size_t{32} << 20);
}

// A built release to inspect.
class StoredFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys.WriteConfig(config);
    WriteBytes(scratch / "game_logic.so", AsCodeImage(RandomBytes(5000, 17)));
    WriteJson(scratch / "release.json",
              {{"hybridID", "inspect_hybrid"}, {"version", 7}, {"codeImages", {"game_logic.so"}}});
    BuildOptions options;
    options.release = scratch / "release.json";
    options.config = config;
    options.out = scratch / "out";
    result = ReleaseBuilder::Build(options);
  }

  ScratchFolder scratch;
  TestKeys keys = TestKeys::Random();
  fs::path config = scratch / "build_config.json";
  BuildResult result;
};

TEST_F(StoredFilesTest, InspectWithConfigDecryptsTheStoredManifest) {
  const fs::path m = scratch / "out" / "android" / "inspect_hybrid" / "m";
  ::testing::internal::CaptureStdout();
  const int status = RunWith(&InspectCommand, {"--config", config, m});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0);
  const auto json = nlohmann::json::parse(printed);
  EXPECT_EQ(json["type"], "OrvelHybrid.HybridManifest");
  EXPECT_EQ(json["fields"]["_hashOut"], result.hashOut);
  EXPECT_EQ(json["fields"]["_lengthOut"], result.lengthOut);
  EXPECT_EQ(json["fields"]["_version"], 7);
  EXPECT_EQ(json["fields"]["_dataItems"][0]["_length"], 5000);

  // The stored file is no record without the key, nor under another one.
  const fs::path otherConfig = scratch / "other_config.json";
  TestKeys::Random().WriteConfig(otherConfig);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"no configuration", {m}, 1},
      {"another key", {"--config", otherConfig, m}, 1},
      {"missing configuration", {"--config", scratch / "none.json", m}, 1},
      {"two files", {"--config", config, m, m}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith(&InspectCommand, c.args), c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(StoredFilesTest, BuildCommandStatusTellsUsageFromFailure) {
  const std::string release = (scratch / "release.json").string();
  const std::string out = (scratch / "out").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"rebuild", {"--release", release, "--config", config, "--out", out}, 0},
      {"missing description", {"--release", release + ".none", "--config", config, "--out", out}, 1},
      {"no --out", {"--release", release, "--config", config}, 2},
      {"unknown option", {"--release", release, "--config", config, "--out", out, "--fast"}, 2},
      {"--out twice", {"--release", release, "--config", config, "--out", out, "--out", out}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith(&BuildCommand, c.args), c.status);
    ::testing::internal::GetCapturedStdout();
  }
}

}  // namespace
}  // namespace hybrid_pack::testing
