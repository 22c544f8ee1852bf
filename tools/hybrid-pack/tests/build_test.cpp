// hybrid-pack build: the trees it writes must read the way the launcher reads them, repeated
// builds must change nothing, and every bad input must fail with a clear message and no output.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CdnTree.h"
#include "PackError.h"
#include "PackTestSupport.h"
#include "ReleaseBuilder.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/changelist/BinarySerializer.h"
#include "data/crypto/Ed25519.h"
#include "data/crypto/Sha256.h"
#include "data/manifest/HybridManifest.h"
#include "data/manifest/ReleaseStatement.h"
#include "data/stream/MemoryStream.h"
#include "launcher/start/PatchList.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/MetadataImage.h"

namespace hybrid_pack::testing {
namespace {

using OrvelHybrid::HybridManifest;

constexpr const char* kHybrid = "test_hybrid";

Bytes Apply(const Bytes& old, const Bytes& patch) {
  OrvelHot::MemoryStream input(old, false);
  OrvelHot::MemoryStream output;
  const auto shared = std::make_shared<const Bytes>(patch);
  OrvelHot::BSDiffPatch::Apply(
      &input, [&] { return std::make_unique<OrvelHot::MemoryStream>(shared); }, &output);
  return output.ToArray();
}

Bytes Utf8Bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct TestRelease;
void RewriteDescriptionWithout(const TestRelease& r, const char* key);

// One release as the test knows it, independent of the tool: its images and the forms they
// must take.
struct TestRelease {
  int version = 0;
  Bytes meta;
  Bytes code;
  fs::path description;
  Bytes Plain() const {
    Bytes plain = meta;
    plain.insert(plain.end(), code.begin(), code.end());
    return plain;
  }
};

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override { keys.WriteConfig(config); }

  // Writes the images and the description of a release with one metadata and one code image.
  TestRelease WriteRelease(int version, Bytes code) {
    TestRelease release;
    release.version = version;
    const std::string body = "metadata of release " + std::to_string(version);
    release.meta = player::MetadataImage::Build("Game.Logic", Bytes(body.begin(), body.end()));
    release.code = AsCodeImage(std::move(code));
    const fs::path folder = scratch / ("r" + std::to_string(version));
    WriteBytes(folder / "Game.Logic.meta", release.meta);
    WriteBytes(folder / "game_logic.so", release.code);
    release.description = folder / "release.json";
    WriteJson(release.description, {{"hybridID", kHybrid},
                                    {"version", version},
                                    {"metadataImages", {"Game.Logic.meta"}},
                                    {"codeImages", {{{"file", "game_logic.so"}, {"name", "Game.Logic"}}}}});
    return release;
  }

  BuildOptions Options(const TestRelease& release) const {
    BuildOptions options;
    options.release = release.description;
    options.config = config;
    options.out = out;
    return options;
  }

  BuildResult Build(const TestRelease& release) { return ReleaseBuilder::Build(Options(release)); }

  // Checks the CDN tree, the package pair and the plain forms of `latest` the way the launcher
  // reads them, with the patch from each of `earlier` (in version order).
  void ExpectTree(const TestRelease& latest, const std::vector<TestRelease>& earlier) {
    const fs::path cdn = out / "android" / kHybrid;
    const Bytes m = ReadBytes(cdn / "m");
    const Bytes h = ReadBytes(cdn / "h");
    const Bytes plain = latest.Plain();
    const auto manifest = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(keys.Decrypt(m));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(keys.Decrypt(h), plain);
    EXPECT_EQ(manifest->LengthIn(), static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(manifest->HashIn(), Md5(plain));
    EXPECT_EQ(manifest->LengthOut(), static_cast<std::int32_t>(h.size()));
    EXPECT_EQ(manifest->HashOut(), Md5(h));
    EXPECT_EQ(manifest->Version(), latest.version);
    ASSERT_TRUE(manifest->MetaItems() && manifest->DataItems());
    ASSERT_EQ(manifest->MetaItems()->size(), 1u);
    ASSERT_EQ(manifest->DataItems()->size(), 1u);
    EXPECT_EQ(manifest->MetaItems()->at(0)->Start(), 0);
    EXPECT_EQ(manifest->MetaItems()->at(0)->Length(), static_cast<std::int32_t>(latest.meta.size()));
    EXPECT_EQ(manifest->DataItems()->at(0)->Start(), static_cast<std::int32_t>(latest.meta.size()));
    EXPECT_EQ(manifest->DataItems()->at(0)->Length(), static_cast<std::int32_t>(latest.code.size()));

    // The diagnosis's probe beside the platform folder: 64 KiB of fixed text lines.
    const Bytes tester = ReadBytes(out / "tester");
    ASSERT_EQ(tester.size(), 64u * 1024u);
    EXPECT_EQ(tester, CdnTree::TesterText());
    EXPECT_EQ(tester.back(), '\n');
    EXPECT_TRUE(std::all_of(tester.begin(), tester.end(),
                            [](std::uint8_t c) { return c == '\n' || (c >= 32 && c < 127); }));

    EXPECT_EQ(ReadBytes(out / "package" / "__orvm"), m);
    EXPECT_EQ(ReadBytes(out / "package" / "__orvh"), h);
    EXPECT_EQ(ReadBytes(out / "plain" / kHybrid / "data"), plain);
    EXPECT_EQ(ReadBytes(out / "plain" / kHybrid / "manifest"), keys.Decrypt(m));

    const std::string list = Text(ReadBytes(cdn / "patch" / "__list"));
    const auto lines = OrvelHybrid::PatchList::Lines(list);
    ASSERT_EQ(lines.size(), earlier.size()) << list;
    for (std::size_t i = 0; i < earlier.size(); ++i) {
      const Bytes oldStored = keys.Encrypt(earlier[i].Plain());
      const std::string oldHash = Md5(oldStored);
      EXPECT_TRUE(lines[i].starts_with(oldHash))
          << "line " << i << " is not for release " << earlier[i].version;
      const auto choice =
          OrvelHybrid::PatchList::Choose(list, oldHash, static_cast<std::int32_t>(oldStored.size()));
      ASSERT_TRUE(choice) << "no patch for release " << earlier[i].version << " in\n" << list;
      const Bytes served = ReadBytes(cdn / "patch" / oldHash);
      EXPECT_EQ(choice->patchHashOut, Md5(served));
      EXPECT_EQ(choice->patchLength, static_cast<std::int32_t>(served.size()));
      const Bytes patched = Apply(earlier[i].Plain(), keys.Decrypt(served));
      EXPECT_EQ(patched, plain) << "the patch from release " << earlier[i].version;
      EXPECT_EQ(Md5(keys.Encrypt(patched)), manifest->HashOut());
    }
  }

  ScratchFolder scratch;
  TestKeys keys = TestKeys::Random();
  fs::path config = scratch / "build_config.json";
  fs::path out = scratch / "out";
};

TEST_F(BuildTest, EachReleasePatchesEveryEarlierOneAsTheLauncherReadsIt) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(40000, 1));
  const TestRelease r2 = WriteRelease(2, ScatterChanges(r1.code, 0.01, 2));
  Bytes code3 = ScatterChanges(r2.code, 0.01, 3);
  code3.resize(52000, 0x90);  // grows, too
  const TestRelease r3 = WriteRelease(3, code3);

  const BuildResult first = Build(r1);
  EXPECT_TRUE(first.changed);
  EXPECT_TRUE(first.patchLines.empty());
  ExpectTree(r1, {});
  Build(r2);
  ExpectTree(r2, {r1});
  const BuildResult third = Build(r3);
  EXPECT_EQ(third.patchLines.size(), 2u);
  ExpectTree(r3, {r1, r2});
  // The history now holds all three, each under its _hashOut.
  for (const auto* r : {&r1, &r2, &r3})
    EXPECT_EQ(ReadBytes(out / "history" / kHybrid / Md5(keys.Encrypt(r->Plain())) / "data"), r->Plain());
}

// The images are checked for the player the release is for: an aarch64 image passes for an
// aarch64 target on any machine, and an image of this machine then fails.
TEST_F(BuildTest, CodeImagesAreCheckedForTheTargetMachine) {
  const std::uint16_t other = player::CodeImageLoader::ThisMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  const TestRelease native = WriteRelease(1, RandomBytes(3000, 40));
  BuildOptions options = Options(native);
  options.machine = other;
  EXPECT_THROW(ReleaseBuilder::Build(options), PackError);

  const fs::path image = native.description.parent_path() / "game_logic.so";
  WriteBytes(image, AsCodeImage(ReadBytes(image), other));
  EXPECT_NO_THROW(ReleaseBuilder::Build(options));
  options.machine = 0;  // the machine this tool runs on
  EXPECT_THROW(ReleaseBuilder::Build(options), PackError);
}

TEST_F(BuildTest, RepeatedBuildChangesNothingAndRebuildsTheSameBytes) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(30000, 4));
  const TestRelease r2 = WriteRelease(2, ScatterChanges(r1.code, 0.01, 5));
  Build(r1);
  Build(r2);
  const auto before = Snapshot(scratch.Path());

  const BuildResult again = Build(r2);
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(Snapshot(scratch.Path()), before);

  // Made again from nothing but the history, the tree has the same bytes; a damaged probe is
  // written again too.
  fs::remove_all(out / "android");
  WriteBytes(out / "tester", Bytes{'x'});
  EXPECT_TRUE(Build(r2).changed);
  const auto rebuilt = Snapshot(scratch.Path());
  ASSERT_EQ(rebuilt.size(), before.size());
  for (const auto& [path, entry] : before) EXPECT_EQ(rebuilt.at(path).bytes, entry.bytes) << path;
}

TEST_F(BuildTest, ASignedBuildStatesTheServedFilesAndAnUnsignedOneDropsTheStatement) {
  const auto key = OrvelHot::Ed25519PrivateKey::Generate();
  const std::string pem = key.ToPem();
  const fs::path keyFile = scratch / "release.key";
  WriteBytes(keyFile, Bytes(pem.begin(), pem.end()));
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
  const TestRelease r1 = WriteRelease(1, RandomBytes(20000, 21));
  const TestRelease r2 = WriteRelease(2, ScatterChanges(r1.code, 0.01, 22));
  Build(r1);
  BuildOptions options = Options(r2);
  options.signKey = keyFile;

  const BuildResult signedBuild = ReleaseBuilder::Build(options);
  EXPECT_TRUE(signedBuild.signedRelease);
  ExpectTree(r2, {r1});
  const fs::path cdn = out / "android" / kHybrid;
  const auto read = OrvelHybrid::ReleaseStatement::Read(ReadBytes(cdn / "release.sig"), key.PublicKey());
  ASSERT_TRUE(read.statement) << read.problem;
  const std::string oldHash = Md5(keys.Encrypt(r1.Plain()));
  EXPECT_EQ(read.statement->hybridId, kHybrid);
  EXPECT_EQ(read.statement->version, 2);
  EXPECT_EQ(read.statement->manifestSha256, OrvelHot::Sha256::Text(ReadBytes(cdn / "m")));
  EXPECT_EQ(read.statement->dataSha256, OrvelHot::Sha256::Text(ReadBytes(cdn / "h")));
  EXPECT_EQ(read.statement->patches,
            (std::vector<std::pair<std::string, std::string>>{
                {oldHash, OrvelHot::Sha256::Text(ReadBytes(cdn / "patch" / oldHash))}}));

  // The same signed build again changes nothing (the signature is deterministic).
  const auto before = Snapshot(scratch.Path());
  EXPECT_FALSE(ReleaseBuilder::Build(options).changed);
  EXPECT_EQ(Snapshot(scratch.Path()), before);

  // Without --sign the tree is the unsigned one again.
  EXPECT_TRUE(Build(r2).changed);
  EXPECT_FALSE(fs::exists(cdn / "release.sig"));
}

TEST_F(BuildTest, AKeyFileThatHoldsNoSigningKeyFailsTheBuildBeforeAnythingIsWritten) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(5000, 23));
  WriteBytes(scratch / "not-a-key",
             Utf8Bytes("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
  for (const fs::path& keyFile : {scratch / "not-a-key", scratch / "missing.key"}) {
    SCOPED_TRACE(keyFile.string());
    BuildOptions options = Options(r1);
    options.signKey = keyFile;
    try {
      ReleaseBuilder::Build(options);
      ADD_FAILURE() << "built";
    } catch (const PackError& e) {
      EXPECT_NE(std::string(e.what()).find(keyFile.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(BuildTest, ScatteredSmallChangesGiveASmallPatch) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(1 << 20, 6));
  const TestRelease r2 = WriteRelease(2, ScatterChanges(r1.code, 0.01, 7));
  Build(r1);
  const BuildResult result = Build(r2);
  ASSERT_EQ(result.patchLines.size(), 1u);
  EXPECT_LT(static_cast<double>(result.storedPatchBytes), 0.05 * result.lengthOut);
  ExpectTree(r2, {r1});
}

class BadInputTest;

TEST_F(BuildTest, HybridIdMayComeFromTheRuntimeData) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(10000, 10));
  RewriteDescriptionWithout(r1, "hybridID");
  WriteJson(scratch / "RuntimeData.json",
            {{"_hybridID", kHybrid}, {"_version", "4.0.87"}, {"_hasMaxSdk", false}});
  BuildOptions options = Options(r1);
  options.runtimeData = scratch / "RuntimeData.json";
  EXPECT_EQ(ReleaseBuilder::Build(options).hybridID, kHybrid);
  ExpectTree(r1, {});
}

// A bad input: what the case changes after release 1 was built and release 2 written, and what
// the message must say.
struct BadInput {
  const char* name;
  std::function<void(BadInputTest& test, BuildOptions& options, const TestRelease& r1, const TestRelease& r2)>
      change;
  const char* message;
};

void PrintTo(const BadInput& input, std::ostream* os) {
  *os << input.name;
}

class BadInputTest : public BuildTest, public ::testing::WithParamInterface<BadInput> {
 public:
  fs::path Out() const { return out; }
  fs::path Scratch() const { return scratch.Path(); }
  fs::path Config() const { return config; }
  const TestKeys& Keys() const { return keys; }
  fs::path HistoryEntry(const TestRelease& r) const {
    return out / "history" / kHybrid / Md5(keys.Encrypt(r.Plain()));
  }
};

void RewriteDescription(const TestRelease& r, const std::function<void(nlohmann::json&)>& edit) {
  auto json = nlohmann::json::parse(Text(ReadBytes(r.description)));
  edit(json);
  WriteJson(r.description, json);
}

void RewriteDescriptionWithout(const TestRelease& r, const char* key) {
  RewriteDescription(r, [key](nlohmann::json& j) { j.erase(key); });
}

const BadInput kBadInputs[] = {
    {"MissingImageFile",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       fs::remove(r2.description.parent_path() / "game_logic.so");
     },
     "code image \"Game.Logic\": cannot read"},
    {"EmptyRelease",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       RewriteDescription(r2, [](nlohmann::json& j) { j["codeImages"] = nlohmann::json::array(); });
     },
     "lists no code images"},
    {"NoImageListsAtAll",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       WriteJson(r2.description, {{"hybridID", kHybrid}, {"version", 2}});
     },
     "lists no code images"},
    {"MisspeltKey",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       RewriteDescription(r2, [](nlohmann::json& j) { j["codeImage"] = j["codeImages"]; });
     },
     "unknown key \"codeImage\""},
    {"DuplicateImageName",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       RewriteDescription(r2, [](nlohmann::json& j) {
         j["codeImages"].push_back({{"file", "Game.Logic.meta"}, {"name", "Game.Logic"}});
       });
     },
     "the image name \"Game.Logic\" is listed twice"},
    {"OneFileListedTwice",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       fs::create_directories(r2.description.parent_path() / "sub");
       RewriteDescription(r2, [](nlohmann::json& j) {
         j["codeImages"].push_back({{"file", "sub/../game_logic.so"}, {"name", "Other"}});
       });
     },
     "is listed twice (images \"Game.Logic\" and \"Other\")"},
    {"MetadataImageNotIntact",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       Bytes meta = ReadBytes(r2.description.parent_path() / "Game.Logic.meta");
       meta.back() ^= 1;  // the body no longer matches its SHA-256
       WriteBytes(r2.description.parent_path() / "Game.Logic.meta", meta);
     },
     "is not an intact metadata image"},
    {"CodeImageThatIsNoSharedObject",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       WriteBytes(r2.description.parent_path() / "game_logic.so", RandomBytes(4000, 16));
     },
     "game_logic.so is refused by the player's loader (not a code image: no ELF magic)"},
    {"CodeImageForAnotherMachine",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       const fs::path image = r2.description.parent_path() / "game_logic.so";
       const std::uint16_t other =
           player::CodeImageLoader::ThisMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
       WriteBytes(image, AsCodeImage(ReadBytes(image), other));
     },
     "is refused by the player's loader (not a code image for ELF machine"},
    {"CodeImageAnExecutable",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       const fs::path image = r2.description.parent_path() / "game_logic.so";
       Bytes bytes = ReadBytes(image);
       bytes[offsetof(Elf64_Ehdr, e_type)] = ET_EXEC;
       WriteBytes(image, bytes);
     },
     "is refused by the player's loader (not a code image: not a shared object)"},
    {"TamperedHistoryData",
     [](BadInputTest& t, BuildOptions&, const TestRelease& r1, const TestRelease&) {
       const fs::path data = t.HistoryEntry(r1) / "data";
       Bytes bytes = ReadBytes(data);
       bytes[bytes.size() / 2] ^= 0x40;
       WriteBytes(data, bytes);
     },
     "differs from the manifest's _hashIn"},
    {"HistoryEntryUnderAnotherName",
     [](BadInputTest& t, BuildOptions&, const TestRelease& r1, const TestRelease&) {
       const fs::path entry = t.HistoryEntry(r1);
       fs::rename(entry, entry.parent_path() / Md5(Bytes{1, 2, 3}));
     },
     "does not verify: it holds the release with _hashOut"},
    {"HistoryEntryMissingItsData",
     [](BadInputTest& t, BuildOptions&, const TestRelease& r1, const TestRelease&) {
       fs::remove(t.HistoryEntry(r1) / "data");
     },
     "does not verify: cannot read"},
    {"HistoryMadeWithAnotherKey",
     [](BadInputTest& t, BuildOptions&, const TestRelease&, const TestRelease&) {
       TestKeys::Random().WriteConfig(t.Config());
     },
     "was it made with another data key?"},
    {"StrayFileInHistory",
     [](BadInputTest& t, BuildOptions&, const TestRelease& r1, const TestRelease&) {
       WriteBytes(t.HistoryEntry(r1).parent_path() / "notes.txt", Bytes{'x'});
     },
     "is not a release folder"},
    {"VersionAlreadyReleased",
     [](BadInputTest&, BuildOptions&, const TestRelease&, const TestRelease& r2) {
       RewriteDescription(r2, [](nlohmann::json& j) { j["version"] = 1; });
     },
     "version 1 is already in the history with other data"},
    {"OutputBelowAFile",
     [](BadInputTest& t, BuildOptions& options, const TestRelease&, const TestRelease&) {
       const fs::path file = t.Scratch() / "plain-file";
       WriteBytes(file, Bytes{'x'});
       options.out = file / "out";
       options.history = t.Out() / "history" / kHybrid;
     },
     "is not a folder"},
    {"PackageOutputIsAFile",
     [](BadInputTest& t, BuildOptions& options, const TestRelease&, const TestRelease&) {
       options.packageOut = t.Scratch() / "package-file";
       WriteBytes(*options.packageOut, Bytes{'x'});
     },
     "is not a folder"},
    {"HybridIdThatLeavesItsFolder",
     [](BadInputTest&, BuildOptions& options, const TestRelease&, const TestRelease& r2) {
       RewriteDescription(r2, [](nlohmann::json& j) { j.erase("hybridID"); });
       options.hybridID = "../elsewhere";
     },
     "is not usable as a folder name"},
    {"RuntimeDataThatDisagrees",
     [](BadInputTest& t, BuildOptions& options, const TestRelease&, const TestRelease&) {
       options.runtimeData = t.Scratch() / "RuntimeData.json";
       WriteJson(*options.runtimeData, {{"_hybridID", "other_hybrid"}});
     },
     "the hybrid ID differs"},
    {"HybridIdsThatDisagree",
     [](BadInputTest&, BuildOptions& options, const TestRelease&, const TestRelease&) {
       options.hybridID = "other";
     },
     "the hybrid ID differs"},
    {"ConfigurationWithoutKey",
     [](BadInputTest& t, BuildOptions&, const TestRelease&, const TestRelease&) {
       WriteJson(t.Config(), {{"dataIV", t.Keys().ivBase64}});
     },
     "has no text value \"dataKey\""},
    {"KeyOfTheWrongSize",
     [](BadInputTest& t, BuildOptions&, const TestRelease&, const TestRelease&) {
       const auto& keys = t.Keys();
       WriteJson(t.Config(), {{"dataKey", keys.ivBase64}, {"dataIV", keys.ivBase64}});
     },
     "\"dataKey\" in build configuration"},
    {"ConfigurationNotJson",
     [](BadInputTest& t, BuildOptions&, const TestRelease&, const TestRelease&) {
       const auto& keys = t.Keys();
       const std::string broken = "{\"dataKey\": " + keys.keyBase64 + "\"}";
       WriteBytes(t.Config(), Bytes(broken.begin(), broken.end()));
     },
     "is not valid JSON"},
};

TEST_P(BadInputTest, FailsWithAClearMessageAndWritesNothing) {
  const TestRelease r1 = WriteRelease(1, RandomBytes(20000, 8));
  const TestRelease r2 = WriteRelease(2, ScatterChanges(r1.code, 0.01, 9));
  Build(r1);
  BuildOptions options = Options(r2);
  GetParam().change(*this, options, r1, r2);
  const auto before = Snapshot(scratch.Path());

  try {
    ReleaseBuilder::Build(options);
    ADD_FAILURE() << "the build succeeded";
  } catch (const PackError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    // Messages never carry key material.
    EXPECT_EQ(message.find(keys.keyBase64), std::string::npos) << message;
    EXPECT_EQ(message.find(keys.ivBase64), std::string::npos) << message;
  }
  EXPECT_EQ(Snapshot(scratch.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace hybrid_pack::testing
