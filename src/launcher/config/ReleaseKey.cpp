/*
 * Turns the configured text into either a key or the reason it is unusable. Configured and
 * Problems both go through Read, so they judge the setting by the same rules. Nothing is cached,
 * and each call reads the configuration again.
 */
#include "launcher/config/ReleaseKey.h"

#include <algorithm>

#include "data/crypto/Base64.h"
#include "player/BuildConfiguration.h"

namespace OrvelHybrid {

namespace {

// At most one of the two is set; both are empty when the setting is absent, which is not a
// problem.
struct Reading {
  std::optional<OrvelHot::Ed25519::PublicKey> key;
  std::optional<std::string> problem;
};

Reading Read() {
  const auto& json = player::BuildConfiguration::Json();
  const auto it = json.find(ReleaseKey::kSetting);
  if (it == json.end()) return {};
  const std::string name = std::string("build configuration \"") + ReleaseKey::kSetting + "\"";
  if (!it->is_string()) return {std::nullopt, name + " must be a text"};
  const auto bytes = OrvelHot::Base64::Decode(it->get_ref<const std::string&>());
  // The length is checked before the copy below, which writes as many bytes as were decoded into a
  // key of fixed size.
  if (!bytes || bytes->size() != OrvelHot::Ed25519::PUBLIC_KEY_SIZE)
    return {std::nullopt, name + " is not a Base64 text of " +
                              std::to_string(OrvelHot::Ed25519::PUBLIC_KEY_SIZE) +
                              " bytes (an Ed25519 public key)"};
  OrvelHot::Ed25519::PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return {key, std::nullopt};
}

}  // namespace

// Gives none for an unusable setting as well as an absent one; only Problems tells them apart.
std::optional<OrvelHot::Ed25519::PublicKey> ReleaseKey::Configured() {
  if (!player::BuildConfiguration::Loaded()) return std::nullopt;
  return Read().key;
}

std::vector<std::string> ReleaseKey::Problems() {
  const Reading reading = Read();
  if (reading.problem) return {*reading.problem};
  return {};
}

}  // namespace OrvelHybrid
