// The start-up check: a usable configuration passes; each broken key of the build configuration,
// the runtime data asset and the text table gives its one line, naming the key and never a secret
// value; the start component does not start on a configuration with problems.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/crypto/Base64.h"
#include "launcher/LauncherScene.h"
#include "launcher/config/StartupCheck.h"
#include "player/EngineLog.h"

namespace launchertest {
namespace {

namespace fs = std::filesystem;
using OrvelHybrid::StartupCheck;

// Encodes fresh random bytes, so no test can depend on a particular key. The callers pick the
// length to be right or wrong: 32 for the data key, 16 for the vector, 31 for a release key that
// is one byte short.
std::string RandomBase64(int bytes) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  RAND_bytes(data.data(), bytes);
  return OrvelHot::Base64::Encode(data);
}

// Holds a complete, usable build configuration that each test edits before calling Check(). The
// runtime data and text tables come from the launcher scene's resource folder, so a test breaks
// those by changing files instead.
struct StartupCheckTest : LauncherScene {
  // The values sit exactly on the rules: the digit alphabet has 10 digits, 26 small and 21 capital
  // letters, 57 in all, and the identity key has 16 characters. caFile is relative and is resolved
  // against the temporary folder.
  nlohmann::json config = {{"ssoBaseUrls", {"https://127.0.0.1:9441/api2/", "https://127.0.0.2:9443/api2/"}},
                           {"dataKey", RandomBase64(32)},
                           {"dataIV", RandomBase64(16)},
                           {"identityKey", "Secret-Ident-Key"},
                           {"digitAlphabet", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"},
                           {"supportAppKey", "secret-app-key-of-the-tenant"},
                           {"caFile", "trust/ca.pem"}};

  StartupCheckTest() : LauncherScene("hyb9") {}

  // Writes the file that caFile names, under the application folder the scene has already
  // configured. The certificate body is only four characters long and still passes, so the check
  // does not need a complete certificate.
  void Prepare() override {
    fs::create_directories(temp.Path() / "trust");
    std::ofstream(temp.Path() / "trust" / "ca.pem")
        << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  }
  // Edits to config take effect only here, where the whole object is loaded again before the
  // problems are collected.
  std::vector<std::string> Check() {
    player::BuildConfiguration::LoadFromText(config.dump());
    return StartupCheck::Problems();
  }
  // Replaces the asset that SetUp wrote. The temporary stream closes at the end of the statement,
  // so the text is on disk before the next check reads it.
  void WriteRuntimeData(const std::string& text) { std::ofstream(resources / "RuntimeData.json") << text; }
  // The secret values of the configuration, which no line may show.
  std::vector<std::string> Secrets() const {
    std::vector<std::string> secrets;
    // Reads the configuration as it stands after the break, so a broken secret such as
    // "secret-not-base64!" is looked for too. Keys that are absent or not texts are skipped, as
    // get<std::string>() would throw on a number.
    for (const char* key : {"dataKey", "dataIV", "identityKey", "supportAppKey"})
      if (config.contains(key) && config[key].is_string()) secrets.push_back(config[key].get<std::string>());
    return secrets;
  }
};

TEST_F(StartupCheckTest, AUsableConfigurationHasNoProblem) {
  EXPECT_EQ(Check(), std::vector<std::string>{});
  config.erase("digitAlphabet");
  config.erase("caFile");
  config.erase("supportAppKey");
  EXPECT_EQ(Check(), std::vector<std::string>{}) << "the optional keys may be absent";
  // A release key brings a further demand: the text table must then also hold the text for a
  // refused release.
  config["releasePublicKey"] = RandomBase64(32);
  EXPECT_EQ(Check(), std::vector<std::string>{}) << "every text table words the refusal of a release";
}

// Each case starts from the same good state, breaks one thing through breakIt and expects the full
// list of lines, so a break that also set off an unrelated complaint would fail.
TEST_F(StartupCheckTest, EachProblemIsOneLineNamingItsKey) {
  const std::string rule = "(1 to 128 letters, digits, '_', '-', '.'; no leading '.')";
  const struct Case {
    const char* name;
    std::function<void(StartupCheckTest&)> breakIt;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain-HTTP SSO URL",
       [](auto& t) { t.config["ssoBaseUrls"][1] = "http://127.0.0.2:9443/api2/"; },
       {"build configuration \"ssoBaseUrls\" entry 2 is not an https URL"}},
      {"no SSO URLs",
       [](auto& t) { t.config.erase("ssoBaseUrls"); },
       {"build configuration has no \"ssoBaseUrls\""}},
      {"data key not Base64",
       [](auto& t) { t.config["dataKey"] = "secret-not-base64!"; },
       {"configuration value \"dataKey\" is not a Base64 text of 32 bytes"}},
      {"vector of the wrong size",
       [](auto& t) { t.config["dataIV"] = RandomBase64(32); },
       {"configuration value \"dataIV\" is not a Base64 text of 16 bytes"}},
      {"identity key too short",
       [](auto& t) { t.config["identityKey"] = "secret-short"; },
       {"build configuration \"identityKey\" must be a text of 16 ASCII characters"}},
      {"identity key missing",
       [](auto& t) { t.config.erase("identityKey"); },
       {"build configuration has no \"identityKey\""}},
      {"digit alphabet too short",
       [](auto& t) { t.config["digitAlphabet"] = "abc"; },
       {"build configuration \"digitAlphabet\": the digit alphabet must have 57 characters, not 3"}},
      {"support key of the wrong type",
       [](auto& t) { t.config["supportAppKey"] = 5; },
       {"build configuration \"supportAppKey\" must be a text"}},
      {"manifest limit out of range",
       [](auto& t) { t.config["manifestMaxBytes"] = 1e300; },
       {"build configuration \"manifestMaxBytes\" must be an integer from 1 to 2147483647"}},
      {"CA file missing",
       [](auto& t) { t.config["caFile"] = "trust/none.pem"; },
       {"build configuration \"caFile\" names no file: " + (temp.Path() / "trust/none.pem").string()}},
      {"CA file without a certificate",
       [](auto& t) { std::ofstream(t.temp.Path() / "trust" / "ca.pem") << "not a certificate"; },
       {"build configuration \"caFile\" holds no PEM certificate: " +
        (temp.Path() / "trust/ca.pem").string()}},
      {"runtime data missing",
       [](auto& t) { fs::remove(t.resources / "RuntimeData.json"); },
       {"runtime data asset \"RuntimeData\" is missing"}},
      {"runtime data not an object",
       [](auto& t) { t.WriteRuntimeData("[1, 2]"); },
       {"runtime data asset \"RuntimeData\" is not a JSON object"}},
      {"hybrid ID of the wrong type",
       [](auto& t) { t.WriteRuntimeData(R"({"_hybridID": 5, "_version": "1.0"})"); },
       {"runtime data asset \"RuntimeData\": \"_hybridID\" must be a text"}},
      {"hybrid ID that leaves the folder",
       [](auto& t) { t.WriteRuntimeData(R"({"_hybridID": "../../escape", "_version": "1.0"})"); },
       {"runtime data asset \"RuntimeData\": \"_hybridID\" is not usable as a folder name " + rule}},
      {"version and flag of the wrong type",
       [](auto& t) { t.WriteRuntimeData(R"({"_hybridID": "h", "_version": "", "_hasMaxSdk": "no"})"); },
       {"runtime data asset \"RuntimeData\": \"_version\" must be a text that is not empty",
        "runtime data asset \"RuntimeData\": \"_hasMaxSdk\" must be true or false"}},
      {"text table missing",
       [](auto& t) { fs::remove(t.resources / "Text" / "string_en.json"); },
       {"text table \"Text/string_en\" is missing"}},
      {"text table without a key",
       [](auto& t) {
         // This table lacks release_refused as well as TryAgain, yet only TryAgain is reported,
         // because no release key is configured in this case.
         std::ofstream(t.resources / "Text" / "string_en.json")
             << R"([["connect_fail","x"],["ClientError","x"],["ContactOfficial","x"],["yes","x"]])";
       },
       {"text table \"Text/string_en\" has no \"TryAgain\""}},
      {"release key of the wrong length",
       [](auto& t) { t.config["releasePublicKey"] = RandomBase64(31); },
       {"build configuration \"releasePublicKey\" is not a Base64 text of 32 bytes (an Ed25519 public key)"}},
      {"release key not Base64",
       [](auto& t) { t.config["releasePublicKey"] = "not base64"; },
       {"build configuration \"releasePublicKey\" is not a Base64 text of 32 bytes (an Ed25519 public key)"}},
      {"release key of the wrong type",
       [](auto& t) { t.config["releasePublicKey"] = 32; },
       {"build configuration \"releasePublicKey\" must be a text"}},
      {"release key with a text table that cannot word its refusal",
       [](auto& t) {
         // Both changes are needed: the table holds all the other launcher texts, and its missing
         // release_refused counts only once a release key is set.
         t.config["releasePublicKey"] = RandomBase64(32);
         std::ofstream(t.resources / "Text" / "string_en.json")
             << R"([["connect_fail","x"],["TryAgain","x"],["ClientError","x"],["ContactOfficial","x"],["yes","x"]])";
       },
       {"text table \"Text/string_en\" has no \"release_refused\""}},
      {"text table with a pair of one text",
       [](auto& t) { std::ofstream(t.resources / "Text" / "string_en.json") << R"([["TryAgain"]])"; },
       {"text table \"Text/string_en\" is not a list of [key, text] pairs"}},
  };
  const nlohmann::json goodConfig = config;
  // The good copy lies beside the resource folder, not inside it, because that folder is deleted
  // before every case.
  const fs::path goodResources = temp.Path() / "resources-good";
  fs::copy(resources, goodResources, fs::copy_options::recursive);
  const std::string goodCa = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config = goodConfig;
    // The folder is removed first because fs::copy without an overwrite option fails on files that
    // already exist, and a file changed by the previous case must not survive.
    fs::remove_all(resources);
    fs::copy(goodResources, resources, fs::copy_options::recursive);
    // The certificate lies outside the resource folder, so the copy above does not restore it.
    std::ofstream(temp.Path() / "trust" / "ca.pem") << goodCa;
    c.breakIt(*this);

    const std::vector<std::string> lines = Check();
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      // Being told that a key is wrong must not reveal its value, so every line is searched for
      // every secret, not just for the one that was broken.
      for (const std::string& secret : Secrets()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Every language the build ships words every dialog of the launcher, the refusal of a release too.
TEST_F(StartupCheckTest, EveryShippedTextTableHoldsEveryLauncherText) {
  // Counting the tables keeps the test from passing on an empty folder, where the loop would check
  // nothing.
  std::size_t tables = 0;
  for (const auto& entry : fs::directory_iterator(RepoResources() / "Text")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto table = OrvelHybrid::Multilanguage::ParseTable(text);
    for (const char* key : OrvelHybrid::Multilanguage::LauncherKeys) EXPECT_EQ(table.count(key), 1u) << key;
    // Asked for separately, because the start-up check requires this text only when a release key
    // is configured.
    EXPECT_EQ(table.count(OrvelHybrid::Multilanguage::ReleaseRefusedKey), 1u);
    ++tables;
  }
  EXPECT_EQ(tables, 16u) << "one table per language of the launcher";
}

TEST_F(StartupCheckTest, WithoutABuildConfigurationNothingElseIsJudged) {
  // With nothing loaded, every required key is absent too, but the single line expected below
  // shows that no missing-key lines follow it.
  player::BuildConfiguration::Reset();
  EXPECT_EQ(StartupCheck::BuildConfigurationProblems(),
            std::vector<std::string>{"build configuration is not loaded"});
}

// The start component itself refuses: the lines go to the engine log, no routine starts, and the
// local paths stay unset.
TEST_F(StartupCheckTest, TheStartComponentDoesNotStartOnAConfigurationWithProblems) {
  config["ssoBaseUrls"] = {"http://127.0.0.1:9441/api2/"};
  player::BuildConfiguration::LoadFromText(config.dump());
  // The path is static and could hold a value from an earlier launcher run; clearing it makes the
  // emptiness checked at the end meaningful.
  OrvelHybrid::HybridStart::_LOCAL_MANIFEST_PATH.clear();
  player::EngineLog::SetEcho(false);
  // The capture has to exist before the frames run, or the line written at start-up would be
  // missed.
  player::LogCapture log;
  auto object = test.Engine().CreateObject("RealLauncher");
  // Uses the real component, since the scene's StageLauncher overrides Start() with an empty body
  // and would never reach the check.
  auto* start = object->AddComponent<OrvelHybrid::HybridStart>();
  start->_uiRoot = uiRoot.get();
  // Thirty frames give a wrongly started routine time to show itself through a path, a dialog or a
  // log text.
  test.RunFrames(30);
  player::EngineLog::SetEcho(true);

  EXPECT_TRUE(
      log.Contains("start-up check: build configuration \"ssoBaseUrls\" entry 1 is not an https URL"));
  EXPECT_TRUE(OrvelHybrid::HybridStart::_LOCAL_MANIFEST_PATH.empty());
  EXPECT_TRUE(Dialogs().empty());
  // The message after << is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(logs.empty()) << logs.front();
}

}  // namespace
}  // namespace launchertest
