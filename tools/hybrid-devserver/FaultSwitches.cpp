/*
 * Checks, stores and answers questions about the fault switches. ApplyFaultPatch merges a JSON
 * patch into plain settings, both for the start-up options and, through FaultSwitches::Update, at
 * run time. FaultSwitches keeps the live settings and the random generator under one mutex, so
 * request threads can query them while a patch comes in. Its queries decide whether a request
 * fails, which byte of a file is flipped and which CDN paths are down.
 */
#include "FaultSwitches.h"

#include <charconv>
#include <stdexcept>

namespace hybrid_devserver {

namespace {

// Returns a view into the caller's text, so the result must not outlive it. Text made only of
// slashes becomes empty.
std::string_view TrimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

std::vector<std::string> StringList(const nlohmann::json& value, const char* name) {
  if (!value.is_array()) throw std::invalid_argument(std::string(name) + " must be an array of strings");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::invalid_argument(std::string(name) + " must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

int IntInRange(const nlohmann::json& value, const char* name, long long low, long long high) {
  if (!value.is_number_integer()) throw std::invalid_argument(std::string(name) + " must be an integer");
  const auto number = value.get<long long>();
  // Compared as long long before narrowing, so a number too big for int is rejected instead of
  // being cut down into the range.
  if (number < low || number > high)
    throw std::invalid_argument(std::string(name) + " must be in " + std::to_string(low) + ".." +
                                std::to_string(high));
  return static_cast<int>(number);
}

// A uniform draw in [0, 1) from the top 53 bits, the same on every standard library.
double Draw(std::mt19937_64& generator) {
  // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53. A
  // rate of 1.0 therefore hits on every draw.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

}  // namespace

// Matches whole path segments: "android" covers "android" and "android/m" but not "android2/m". An
// empty prefix, or one made only of slashes, covers every path.
bool PathUnder(std::string_view path, std::string_view prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  if (prefix.empty()) return true;
  if (path.substr(0, prefix.size()) != prefix) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// Splits at the last "@", so a path that itself contains one needs an explicit offset: "a@b@0" is
// byte 0 of "a@b", while "a@b" fails because "b" is not a number. Outer slashes are trimmed so
// that CorruptOffset can compare paths exactly.
CorruptFile ParseCorruptFile(std::string_view text) {
  CorruptFile file;
  const auto at = text.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view digits = text.substr(at + 1);
    std::uint64_t offset = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
      throw std::invalid_argument("corrupt: bad offset in '" + std::string(text) + "' (PATH or PATH@OFFSET)");
    file.offset = offset;
    text = text.substr(0, at);
  }
  file.path = std::string(TrimSlashes(text));
  if (file.path.empty()) throw std::invalid_argument("corrupt: empty path");
  return file;
}

// Writes the form ParseCorruptFile reads. The test is whether an offset is present, not its value,
// so offset 0 is still printed.
std::string FormatCorruptFile(const CorruptFile& file) {
  return file.offset ? file.path + "@" + std::to_string(*file.offset) : file.path;
}

void ApplyFaultPatch(FaultSettings& settings, const nlohmann::json& patch) {
  if (!patch.is_object()) throw std::invalid_argument("faults must be a JSON object");
  // All changes go to a copy that is assigned at the very end, so an exception from any member
  // leaves settings as they were.
  FaultSettings next = settings;
  // Handled before the loop so that its place among the members does not matter: {"error_rate":
  // 0.5, "reset": true} clears everything and then sets the rate.
  if (auto reset = patch.find("reset"); reset != patch.end()) {
    if (!reset->is_boolean()) throw std::invalid_argument("reset must be true or false");
    if (reset->get<bool>()) next = FaultSettings{};
  }
  for (const auto& [name, value] : patch.items()) {
    if (name == "reset") {
      continue;
    } else if (name == "refuse") {
      next.refuse = StringList(value, "refuse");
    } else if (name == "sso_delay_ms") {
      next.sso_delay_ms = IntInRange(value, "sso_delay_ms", 0, 600000);
    } else if (name == "error_rate") {
      if (!value.is_number()) throw std::invalid_argument("error_rate must be a number");
      const double rate = value.get<double>();
      // Written as a negated range so that NaN, for which both comparisons are false, is rejected
      // too.
      if (!(rate >= 0.0 && rate <= 1.0)) throw std::invalid_argument("error_rate must be in 0..1");
      next.error_rate = rate;
    } else if (name == "error_seed") {
      if (!value.is_number_unsigned())
        throw std::invalid_argument("error_seed must be a non-negative integer");
      next.error_seed = value.get<std::uint64_t>();
    } else if (name == "fail_next") {
      next.fail_next = IntInRange(value, "fail_next", 0, 1000000000);
    } else if (name == "error_status") {
      next.error_status = IntInRange(value, "error_status", 400, 599);
    } else if (name == "corrupt") {
      next.corrupt.clear();
      for (const auto& text : StringList(value, "corrupt")) next.corrupt.push_back(ParseCorruptFile(text));
    } else if (name == "cdn_down") {
      next.cdn_down = StringList(value, "cdn_down");
    } else if (name == "cdn_rate") {
      if (!value.is_number_unsigned()) throw std::invalid_argument("cdn_rate must be a non-negative integer");
      next.cdn_rate = value.get<std::uint64_t>();
    } else {
      throw std::invalid_argument("unknown fault switch '" + name + "'");
    }
  }
  settings = std::move(next);
}

// Uses the member names ApplyFaultPatch accepts; a new switch has to be added in both places.
nlohmann::json FaultSettingsToJson(const FaultSettings& settings) {
  nlohmann::json corrupt = nlohmann::json::array();
  for (const auto& file : settings.corrupt) corrupt.push_back(FormatCorruptFile(file));
  return {{"refuse", settings.refuse},
          {"sso_delay_ms", settings.sso_delay_ms},
          {"error_rate", settings.error_rate},
          {"error_seed", settings.error_seed},
          {"fail_next", settings.fail_next},
          {"error_status", settings.error_status},
          {"corrupt", corrupt},
          {"cdn_down", settings.cdn_down},
          {"cdn_rate", settings.cdn_rate}};
}

// Seeds from _settings because initial has been moved from by then. This needs _settings to be
// declared before _generator, since members are initialised in declaration order.
FaultSwitches::FaultSwitches(FaultSettings initial)
    : _settings(std::move(initial)), _generator(_settings.error_seed) {}

FaultSettings FaultSwitches::Settings() const {
  player::MutexLock lock(_mutex);
  return _settings;
}

FaultSettings FaultSwitches::Update(const nlohmann::json& patch,
                                    const std::function<void(const FaultSettings&)>& validate) {
  player::MutexLock lock(_mutex);
  FaultSettings next = _settings;
  ApplyFaultPatch(next, patch);
  // Sees the merged settings while the mutex is held and can refuse them by throwing, because
  // nothing has been stored yet.
  if (validate) validate(next);
  _settings = next;
  // The presence of the member counts, not a change in its value: sending the same error_rate
  // again replays the draws from the start.
  if (patch.contains("error_seed") || patch.contains("error_rate") || patch.contains("reset"))
    _generator.seed(_settings.error_seed);
  return next;
}

bool FaultSwitches::TakeInjectedError() {
  player::MutexLock lock(_mutex);
  // Counted failures come first and use no draw, so they do not shift the random sequence. The
  // count drops under the lock, so two threads cannot both take the last one.
  if (_settings.fail_next > 0) {
    --_settings.fail_next;
    return true;
  }
  if (_settings.error_rate <= 0.0) return false;
  // With a rate of 0.25, a draw of 0.1 fails the request and a draw of 0.25 does not.
  return Draw(_generator) < _settings.error_rate;
}

int FaultSwitches::ErrorStatus() const {
  player::MutexLock lock(_mutex);
  return _settings.error_status;
}

int FaultSwitches::SsoDelayMs() const {
  player::MutexLock lock(_mutex);
  return _settings.sso_delay_ms;
}

std::uint64_t FaultSwitches::CdnRate() const {
  player::MutexLock lock(_mutex);
  return _settings.cdn_rate;
}

std::optional<std::uint64_t> FaultSwitches::CorruptOffset(std::string_view relPath,
                                                          std::uint64_t size) const {
  // An empty file has no byte to flip, and size - 1 below would wrap around.
  if (size == 0) return std::nullopt;
  player::MutexLock lock(_mutex);
  for (const auto& file : _settings.corrupt) {
    if (file.path != relPath) continue;
    // For a file of 1000 bytes, no offset gives 500 and an offset of 5000 is pulled back to the
    // last byte, 999. The first entry with this path decides.
    const std::uint64_t offset = file.offset.value_or(size / 2);
    return offset < size ? offset : size - 1;
  }
  return std::nullopt;
}

bool FaultSwitches::IsCdnDown(std::string_view relPath, std::string_view url) const {
  player::MutexLock lock(_mutex);
  for (const auto& entry : _settings.cdn_down) {
    const bool isUrl = entry.find("://") != std::string::npos;
    // An entry containing "://" is compared with the full URL and can take down a single root; any
    // other is compared with the path under the CDN root. "/" is trimmed to an empty prefix and so
    // covers everything.
    if (isUrl ? PathUnder(url, entry) : PathUnder(relPath, TrimSlashes(entry))) return true;
  }
  return false;
}

}  // namespace hybrid_devserver
