#pragma once
// Which URLs the player's web layer may fetch. Everything that crosses the network is HTTPS with
// the peer verified (CurlSupport); plain http:// is never fetched, neither asked for nor reached
// by a redirect, and no setting turns it back on: the data behind such a URL ends up as code the
// player runs, and a plain leg would let anyone on the path replace it. file:// is fetched only
// for URLs the player builds itself from its own folders (the package and the persistent data
// folder), never for a URL that came from outside (an SSO answer, a script).
//
// Used by the web request, the HTTP client and the launcher (the CDN roots of an SSO answer, the
// SSO base URLs of the build configuration). Pure functions; safe on any thread.
#include <string>
#include <string_view>

namespace player {

class UrlPolicy {
 public:
  // The protocols a network transfer may use, and the ones a redirect may lead to.
  static constexpr const char* kNetworkProtocols = "https";
  // Redirects a transfer follows at most.
  static constexpr long kMaxRedirects = 5;

  // An absolute https:// URL (the scheme in any case) with a host.
  static bool IsHttpsUrl(std::string_view url);
  // An absolute file:// URL.
  static bool IsFileUrl(std::string_view url);

  // Why `url` may not be fetched as a network URL; empty when it may (IsHttpsUrl). The text names
  // the URL's scheme, never its query (which may hold identity values).
  static std::string RefusalOfNetworkUrl(std::string_view url);
};

}  // namespace player
