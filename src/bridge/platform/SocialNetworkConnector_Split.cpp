/*
 * Answers game-centre logins at once, without a host call. A caller gets an empty first text and,
 * for the signature login, the JSON of a default record as the second. The callback runs before
 * the login method returns, so callers must be ready for its effects by then.
 */
#include "bridge/platform/SocialNetworkConnector_Split.h"

#include <nlohmann/json.hpp>

#include "data/util/Format.h"
#include "player/EngineLog.h"

std::string SocialNetworkConnector_Split::GameCenterVerificationSignature::ToJson() const {
  // Record order, as the script layer's reader expects it.
  nlohmann::ordered_json json;
  json["PublicKeyUrl"] = PublicKeyUrl;
  json["Signature"] = Signature;
  json["Salt"] = Salt;
  json["Timestamp"] = Timestamp;
  json["Error"] = Error;
  json["PlayerId"] = PlayerId;
  json["TeamPlayerId"] = TeamPlayerId;
  json["GamePlayerId"] = GamePlayerId;
  // The library's dump throws when a text is not valid UTF-8, so the fields must hold UTF-8.
  return json.dump();
}

const std::string& SocialNetworkConnector_Split::_EMPTY_DATA() {
  // Built on first use and kept for the process, so the returned reference stays valid.
  static const std::string empty = GameCenterVerificationSignature{}.ToJson();
  return empty;
}

void SocialNetworkConnector_Split::LoginGameCenter(const OrvelHot::Callback<std::string>& cb) {
  if (cb) cb("");
}

void SocialNetworkConnector_Split::LoginGameCenterWithVerificationSignature(
    const std::function<void(const std::string&, const std::string&)>& cb, bool useFetchApi) {
  player::EngineLog::Info(
      OrvelHot::Format("LoginGameCenterWithVerificationSignature 0 useFetchApi = {0}", useFetchApi));
  if (!cb) {
    player::EngineLog::Info("LoginGameCenterWithVerificationSignature 1");
    return;
  }
  player::EngineLog::Info("LoginGameCenterWithVerificationSignature 8");
  cb("", _EMPTY_DATA());
}
