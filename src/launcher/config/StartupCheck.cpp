/*
 * Collects configuration problems as lines of text rather than stopping at the first, so that one
 * start can show them together. Problems joins three groups; the build configuration group joins
 * the lists of several settings classes with the findings of the local Check functions, which
 * append to one shared vector. JSON values are tested for their type before they are read, because
 * nlohmann's get and get_ref throw on a mismatch. The runtime data and the text table are loaded
 * here for the check alone, and nothing parsed is kept.
 */
#include "launcher/config/StartupCheck.h"

#include <exception>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "data/operators/HybridDataCryptor.h"
#include "data/util/CustomExpression.h"
#include "data/util/HybridDefines.h"
#include "data/util/Util.h"
#include "launcher/config/DownloadLimits.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/ReleaseKey.h"
#include "launcher/config/ResumeSetting.h"
#include "launcher/identity/HybridDuplicate.h"
#include "launcher/ui/Multilanguage.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/BuildResources.h"
#include "player/FileSystem.h"

namespace OrvelHybrid {

namespace {

using player::BuildConfiguration;

// Puts only the key's name into the line, never its value: "caFile" becomes build configuration
// "caFile".
std::string ConfigKey(std::string_view key) {
  return "build configuration \"" + std::string(key) + "\"";
}

// Takes the list by value so that its strings can be moved out; the order of both lists is kept,
// and an empty list adds nothing.
void Append(std::vector<std::string>& to, std::vector<std::string> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The identity key text: 16 ASCII characters whose bytes are the AES-128 key of the identity files.
void CheckIdentityKey(std::vector<std::string>& problems) {
  const char* key = HybridDuplicate::KEY_STRING_SETTING;
  const auto& json = BuildConfiguration::Json();
  const auto it = json.find(key);
  if (it == json.end()) {
    problems.push_back("build configuration has no \"" + std::string(key) + "\"");
    return;
  }
  // The size counts bytes, not characters, and is read only when the value is a text.
  bool ascii = it->is_string() && it->get_ref<const std::string&>().size() == 16;
  if (ascii) {
    // Accepts 0x20 to 0x7E. A byte of 0x80 or more fails whether char is signed (it is negative)
    // or unsigned (it is too large), so a text with an accented letter is refused even when it is
    // 16 bytes long.
    for (const char c : it->get_ref<const std::string&>()) ascii = ascii && c >= 0x20 && c < 0x7F;
  }
  if (!ascii) problems.push_back(ConfigKey(key) + " must be a text of 16 ASCII characters");
}

void CheckDigitAlphabet(std::vector<std::string>& problems) {
  const auto& json = BuildConfiguration::Json();
  const auto it = json.find("digitAlphabet");
  if (it == json.end()) return;  // optional
  if (!it->is_string()) {
    problems.push_back(ConfigKey("digitAlphabet") + " must be a text");
  } else if (const auto problem = CustomExpression::AlphabetProblem(it->get_ref<const std::string&>())) {
    problems.push_back(ConfigKey("digitAlphabet") + ": " + *problem);
  }
}

// The support tenant's values are read when the game initialises the support service; here only
// their type is checked, so that a wrong one does not wait until then.
void CheckSupportValues(std::vector<std::string>& problems) {
  const auto& json = BuildConfiguration::Json();
  for (const char* key : {"supportAppKey", "supportDomain", "supportAndroidAppId"}) {
    const auto it = json.find(key);
    // Absent keys pass here, so a build without these values still starts.
    if (it != json.end() && !it->is_string()) problems.push_back(ConfigKey(key) + " must be a text");
  }
}

// The certificate authorities to trust: a readable file, relative to the application folder, that
// holds at least one PEM certificate.
void CheckCaFile(std::vector<std::string>& problems) {
  const auto& json = BuildConfiguration::Json();
  const auto it = json.find("caFile");
  if (it == json.end()) return;  // optional: the system store
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    problems.push_back(ConfigKey("caFile") + " must be the path of a file");
    return;
  }
  std::filesystem::path path(it->get<std::string>());
  // A relative "certs/ca.pem" is looked up under the application's data folder, not the process's
  // working directory; an absolute path is used as it stands.
  if (path.is_relative()) path = std::filesystem::path(player::Application::DataPath()) / path;
  player::FileSystem& files = player::FileSystem::Current();
  const player::FileValue<player::FileInfo> info = files.Stat(path.string());
  // Value() is reached only when Stat succeeded. A folder is refused as well as a missing path, so
  // the read below deals with an ordinary file.
  if (!info || info.Value().kind != player::FileKind::File) {
    problems.push_back(ConfigKey("caFile") + " names no file: " + path.string());
    return;
  }
  // The limit is 4 << 20 = 4,194,304 bytes, so a mistaken path to a huge file cannot fill memory.
  // A certificate whose first marker lies beyond that point counts as absent.
  const player::FileValue<player::FileSystem::Bytes> head =
      files.ReadRange(path.string(), 0, StartupCheck::kMaxCaFileBytes);
  if (!head) {
    problems.push_back(ConfigKey("caFile") + " cannot be read: " + head.Error());
    return;
  }
  // The view borrows the bytes held by head and must not outlive it.
  const std::string_view text(reinterpret_cast<const char*>(head.Value().data()), head.Value().size());
  // Looks for the opening marker only; the certificate itself is not decoded, so a damaged one
  // passes this step.
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string_view::npos)
    problems.push_back(ConfigKey("caFile") + " holds no PEM certificate: " + path.string());
}

}  // namespace

std::vector<std::string> StartupCheck::Problems() {
  // The groups run one after another whatever the earlier ones found, so a fault in the build
  // configuration does not hide a missing asset or text table.
  std::vector<std::string> problems = BuildConfigurationProblems();
  Append(problems, RuntimeDataProblems());
  Append(problems, TextTableProblems());
  return problems;
}

std::vector<std::string> StartupCheck::BuildConfigurationProblems() {
  // Returns this single line because the checks below look keys up in the loaded JSON; without it,
  // each required key would be reported as missing too.
  if (!BuildConfiguration::Loaded()) return {"build configuration is not loaded"};
  std::vector<std::string> problems = GameConfigDefine::ConfigurationProblems();
  Append(problems, HybridDataCryptor::ConfigurationProblems());
  Append(problems, DownloadLimits::ConfigurationProblems());
  CheckIdentityKey(problems);
  CheckDigitAlphabet(problems);
  CheckSupportValues(problems);
  CheckCaFile(problems);
  Append(problems, ReleaseKey::Problems());
  Append(problems, ResumeSetting::Problems());
  return problems;
}

// Parses the asset itself instead of asking RuntimeData::Instance, which replaces a member of the
// wrong type with its default and would so hide the fault reported here.
std::vector<std::string> StartupCheck::RuntimeDataProblems() {
  const std::string name(OrvelBuild::Util::RUNTIMEDATA_FILENAME);
  const std::optional<std::string> text = player::BuildResources::LoadText(name);
  const std::string asset = "runtime data asset \"" + name + "\"";
  if (!text) return {asset + " is missing"};
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  // Stops here because the member lookups below need an object; malformed text arrives as a
  // discarded value and takes this exit too.
  if (!json.is_object()) return {asset + " is not a JSON object"};

  std::vector<std::string> problems;
  const auto id = json.find("_hybridID");
  if (id == json.end() || !id->is_string()) {
    problems.push_back(asset + ": \"_hybridID\" must be a text");
  } else if (!HybridDefines::IsValidHybridID(id->get_ref<const std::string&>())) {
    problems.push_back(asset + ": \"_hybridID\" is not usable as a folder name (" +
                       std::string(HybridDefines::HYBRID_ID_RULE) + ")");
  }
  const auto version = json.find("_version");
  if (version == json.end() || !version->is_string() || version->get_ref<const std::string&>().empty())
    problems.push_back(asset + ": \"_version\" must be a text that is not empty");
  // Unlike the two members above, this one may be absent: RuntimeData then keeps its default of
  // false.
  const auto maxSdk = json.find("_hasMaxSdk");
  if (maxSdk != json.end() && !maxSdk->is_boolean())
    problems.push_back(asset + ": \"_hasMaxSdk\" must be true or false");
  return problems;
}

std::vector<std::string> StartupCheck::TextTableProblems() {
  const std::string path = Multilanguage::TablePath();
  const std::string table = "text table \"" + path + "\"";
  const std::optional<std::string> text = player::BuildResources::LoadText(path);
  if (!text) return {table + " is missing"};
  Multilanguage::Table texts;
  // Declared outside the try block because the key checks after it need the parsed table.
  try {
    texts = Multilanguage::ParseTable(*text);
  } catch (const std::exception&) {
    return {table + " is not a list of [key, text] pairs"};
  }
  std::vector<std::string> problems;
  // Each absent key gets its own line, so one run lists what a translation still lacks. Only
  // presence is tested; an empty text passes.
  for (const char* key : Multilanguage::LauncherKeys)
    if (texts.count(key) == 0) problems.push_back(table + " has no \"" + key + "\"");
  // This text is required only when a release key is configured, so other builds may ship a table
  // without it.
  if (ReleaseKey::Configured() && texts.count(Multilanguage::ReleaseRefusedKey) == 0)
    problems.push_back(table + " has no \"" + Multilanguage::ReleaseRefusedKey + "\"");
  return problems;
}

}  // namespace OrvelHybrid
