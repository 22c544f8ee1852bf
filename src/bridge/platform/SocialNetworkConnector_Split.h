#pragma once
// The platform half of the script layer's social network connector: the game-centre logins of
// another platform, answered the way a player without that service is. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "bridge/Callback.h"

class SocialNetworkConnector_Split {
 public:
  struct GameCenterVerificationSignature {
    std::string PublicKeyUrl;
    std::string Signature;
    std::string Salt;
    std::uint64_t Timestamp = 0;
    std::string Error;
    std::string PlayerId;
    std::string TeamPlayerId;
    std::string GamePlayerId;

    // The compact JSON object, fields in the order above.
    std::string ToJson() const;
  };

  // The JSON of a record with every text "" and Timestamp 0, made once.
  static const std::string& _EMPTY_DATA();

  // Calls cb with "" when it is set.
  static void LoginGameCenter(const OrvelHot::Callback<std::string>& cb);
  // Calls cb with "" and _EMPTY_DATA when it is set; logs its steps.
  static void LoginGameCenterWithVerificationSignature(
      const std::function<void(const std::string&, const std::string&)>& cb, bool useFetchApi);
  static void LoginGameCenter2(const std::function<void(const std::string&, const std::string&)>& /*cb*/,
                               bool /*useFetchApi*/) {}
  static bool IsLoggin() { return false; }
};
