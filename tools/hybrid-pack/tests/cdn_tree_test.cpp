// The read-back check of a written CDN tree: a build reports success only after it, so it must
// refuse every fault a damaged or wrong tree could have.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "CdnTree.h"
#include "PackError.h"
#include "PackTestSupport.h"
#include "ReleaseBuilder.h"
#include "ReleaseHistory.h"
#include "StoredFormCipher.h"

namespace hybrid_pack::testing {
namespace {

class CdnTreeVerifyTest : public ::testing::Test {
 public:
  void SetUp() override {
    keys.WriteConfig(config);
    const Bytes code1 = AsCodeImage(RandomBytes(20000, 21));
    WriteBytes(scratch / "r1" / "a.so", code1);
    WriteBytes(scratch / "r2" / "a.so", AsCodeImage(ScatterChanges(code1, 0.01, 22)));
    for (int version : {1, 2}) {
      const fs::path description = scratch / ("r" + std::to_string(version)) / "release.json";
      WriteJson(description, {{"hybridID", "tree"}, {"version", version}, {"codeImages", {"a.so"}}});
      BuildOptions options;
      options.release = description;
      options.config = config;
      options.out = scratch / "out";
      hashOut[version] = ReleaseBuilder::Build(options).hashOut;
    }
    history = scratch / "out" / "history" / "tree";
    tree = scratch / "copy";
    fs::copy(scratch / "out" / "android" / "tree", tree, fs::copy_options::recursive);
  }

  void Verify() const {
    const auto cipher = StoredFormCipher::FromBuildConfig(config);
    const HybridRelease latest = ReleaseHistory::LoadEntry(history / hashOut.at(2), hashOut.at(2), cipher);
    const HybridRelease first = ReleaseHistory::LoadEntry(history / hashOut.at(1), hashOut.at(1), cipher);
    CdnTree::Verify(tree, latest, cipher,
                    {{hashOut.at(1), EarlierRelease{first.LengthOut(), history / hashOut.at(1)}}});
  }

  fs::path Patch() const { return tree / "patch" / hashOut.at(1); }
  fs::path List() const { return tree / "patch" / "__list"; }

  ScratchFolder scratch;
  TestKeys keys = TestKeys::Random();
  fs::path config = scratch / "build_config.json";
  std::map<int, std::string> hashOut;
  fs::path history;
  fs::path tree;
};

void FlipByte(const fs::path& file, std::size_t at) {
  Bytes bytes = ReadBytes(file);
  bytes.at(at) ^= 0x01;
  WriteBytes(file, bytes);
}

std::string ReadText(const fs::path& file) {
  const Bytes bytes = ReadBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& file, const std::string& text) {
  WriteBytes(file, Bytes(text.begin(), text.end()));
}

TEST_F(CdnTreeVerifyTest, RefusesEveryDamage) {
  EXPECT_NO_THROW(Verify());

  const struct {
    const char* name;
    std::function<void(CdnTreeVerifyTest&)> damage;
    const char* message;
  } cases[] = {
      {"a patch byte", [](CdnTreeVerifyTest& t) { FlipByte(t.Patch(), 40); },
       "does not match its patch list line"},
      {"a damaged patch listed with its own MD5 and length",
       [](CdnTreeVerifyTest& t) {
         FlipByte(t.Patch(), 40);
         const Bytes patch = ReadBytes(t.Patch());
         const std::string list = ReadText(t.List());
         const auto second = list.find("@-@", list.find("@-@") + 3);
         WriteText(t.List(),
                   list.substr(0, second) + "@-@" + Md5(patch) + "@-@" + std::to_string(patch.size()) + "\n");
       },
       "cannot be applied"},
      {"the old length in the list",
       [](CdnTreeVerifyTest& t) {
         std::string list = ReadText(t.List());
         list.replace(list.find("@-@") + 3, 1, "9");
         WriteText(t.List(), list);
       },
       "gives the wrong old length"},
      {"a list without lines", [](CdnTreeVerifyTest& t) { WriteText(t.List(), ""); },
       "misses an earlier release"},
      {"a line twice",
       [](CdnTreeVerifyTest& t) { WriteText(t.List(), ReadText(t.List()) + ReadText(t.List())); },
       "repeats a release"},
      {"a fifth field",
       [](CdnTreeVerifyTest& t) {
         std::string list = ReadText(t.List());
         list.insert(list.find('\n'), "@-@extra");
         WriteText(t.List(), list);
       },
       "does not have four fields"},
      {"a stray file", [](CdnTreeVerifyTest& t) { WriteText(t.tree / "patch" / "notes", "x"); },
       "unexpected files"},
      {"the data", [](CdnTreeVerifyTest& t) { FlipByte(t.tree / "h", 100); }, ""},
      {"the manifest of the earlier release",
       [](CdnTreeVerifyTest& t) {
         fs::copy_file(t.scratch / "out" / "history" / "tree" / t.hashOut.at(1) / "manifest",
                       t.scratch / "m1");
         WriteBytes(t.tree / "m", t.keys.Encrypt(ReadBytes(t.scratch / "m1")));
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tree);
    fs::copy(scratch / "out" / "android" / "tree", tree, fs::copy_options::recursive);
    fs::remove(scratch / "m1");
    c.damage(*this);
    try {
      Verify();
      ADD_FAILURE() << "the damaged tree verified";
    } catch (const PackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace hybrid_pack::testing
