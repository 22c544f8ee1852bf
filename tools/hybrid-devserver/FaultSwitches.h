// The QA fault switches of the dev server: which listen addresses refuse connections, how long
// SSO answers are held back, which requests get an injected HTTP error, which served file gets a
// flipped byte, which CDN paths answer 503 and how fast CDN answers are sent. Set from the command line or
// config file at start and changed at run time through POST /admin/faults.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "player/Mutex.h"

namespace hybrid_devserver {

// A file under the CDN root whose served bytes get one byte flipped (XOR 0xFF). offset is the
// byte to flip; without one the middle byte is flipped, and an offset past the end flips the last.
struct CorruptFile {
  std::string path;  // relative to the CDN root, as in the URL after /cdn/
  std::optional<std::uint64_t> offset;
};

// The settings as a plain value. Their JSON form (admin endpoint, config file "faults"):
//   {"refuse": ["127.0.0.3:9443"], "sso_delay_ms": 0, "error_rate": 0.0, "error_seed": 1,
//    "fail_next": 0, "error_status": 500, "corrupt": ["android/H/h@12"],
//    "cdn_down": ["android/H/patch", "https://127.0.0.2:9443/cdn/android"], "cdn_rate": 0}
struct FaultSettings {
  std::vector<std::string> refuse;  // listen addresses "host:port" left unbound
  int sso_delay_ms = 0;             // hold-back of the three SSO answers (re-read while held)
  double error_rate = 0.0;          // share of player requests answered with error_status
  std::uint64_t error_seed = 1;     // seed of the generator that draws against error_rate
  int fail_next = 0;                // the next N player requests answer error_status
  int error_status = 500;
  std::vector<CorruptFile> corrupt;
  std::vector<std::string> cdn_down;  // CDN path prefixes or full URL prefixes that answer 503
  std::uint64_t cdn_rate = 0;         // bytes per second of each CDN answer's body; 0 for no limit
};

// Parses "PATH" or "PATH@OFFSET" (OFFSET decimal). Throws std::invalid_argument on a bad offset.
CorruptFile ParseCorruptFile(std::string_view text);
std::string FormatCorruptFile(const CorruptFile& file);

// Applies the members present in patch to settings (absent members keep their values; with
// "reset": true everything goes back to the defaults first). Throws std::invalid_argument on an
// unknown member, a wrong type or a value out of range, leaving settings unchanged.
void ApplyFaultPatch(FaultSettings& settings, const nlohmann::json& patch);
nlohmann::json FaultSettingsToJson(const FaultSettings& settings);

// The live switches, shared by all listener threads. Thread-safe.
class FaultSwitches {
 public:
  FaultSwitches() = default;
  explicit FaultSwitches(FaultSettings initial);

  FaultSettings Settings() const;
  // Applies a patch (see ApplyFaultPatch) atomically with the requests that count "fail_next"
  // down; validate may reject the result by throwing std::invalid_argument. The error generator
  // restarts from error_seed when the patch sets "error_seed", "error_rate" or "reset".
  FaultSettings Update(const nlohmann::json& patch,
                       const std::function<void(const FaultSettings&)>& validate);

  // Called once per player-facing request: true when it gets the injected error. "fail_next"
  // counts down first; then a draw against error_rate (only when the rate is above 0, so the
  // sequence of draws depends on nothing but the seed and the requests that reach it).
  bool TakeInjectedError();
  int ErrorStatus() const;
  int SsoDelayMs() const;
  std::uint64_t CdnRate() const;

  // The byte offset to flip when serving relPath of the given size, if it is to be corrupted.
  std::optional<std::uint64_t> CorruptOffset(std::string_view relPath, std::uint64_t size) const;
  // Whether a CDN request answers 503: relPath is the path under the CDN root, url the full
  // request URL as scheme://ip:port/path.
  bool IsCdnDown(std::string_view relPath, std::string_view url) const;

 private:
  mutable player::Mutex _mutex;
  FaultSettings _settings GUARDED_BY(_mutex);
  std::mt19937_64 _generator GUARDED_BY(_mutex){1};
};

// Whether path equals prefix or lies under it, comparing whole "/"-separated segments. An empty
// prefix covers everything.
bool PathUnder(std::string_view path, std::string_view prefix);

}  // namespace hybrid_devserver
