#include "player/net/UrlPolicy.h"

#include <curl/curl.h>

#include <cctype>

#include "player/net/CurlSupport.h"

namespace player {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

struct ParsedUrl {
  bool ok = false;
  std::string scheme;
  std::string host;
};

// The scheme and host as libcurl reads the URL, so that the check and the transfer agree.
ParsedUrl Parse(std::string_view url) {
  ParsedUrl parsed;
  CurlSupport::EnsureInitialised();
  CURLU* handle = curl_url();
  if (!handle) return parsed;
  const std::string text(url);
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      parsed.ok = true;
      parsed.scheme = scheme;
      if (curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) parsed.host = host;
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return parsed;
}

// The text right after "scheme://" begins a host: libcurl reads "https:///x" as the host "x",
// which is not what the URL says.
bool HasHostText(std::string_view url, std::size_t schemeLength) {
  return url.size() > schemeLength &&
         std::string_view("/?#").find(url[schemeLength]) == std::string_view::npos;
}

}  // namespace

bool UrlPolicy::IsHttpsUrl(std::string_view url) {
  if (!StartsWithNoCase(url, "https://") || !HasHostText(url, 8)) return false;
  const ParsedUrl parsed = Parse(url);
  return parsed.ok && parsed.scheme == "https" && !parsed.host.empty();
}

bool UrlPolicy::IsFileUrl(std::string_view url) {
  if (!StartsWithNoCase(url, "file://")) return false;
  const ParsedUrl parsed = Parse(url);
  return parsed.ok && parsed.scheme == "file";
}

std::string UrlPolicy::RefusalOfNetworkUrl(std::string_view url) {
  if (IsHttpsUrl(url)) return {};
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return "refused: not an absolute https URL";
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only a scheme's own characters are repeated in the text.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return "refused: not an absolute https URL";
  }
  if (scheme.size() > 16) return "refused: not an absolute https URL";
  if (scheme == "https") return "refused: not a usable https URL";
  return "refused: only https URLs are fetched, not " + scheme + "://";
}

}  // namespace player
