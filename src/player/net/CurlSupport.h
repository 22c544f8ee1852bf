#pragma once
// What every libcurl transfer of the player shares: process-wide initialisation, the trusted CA
// setting and the options each transfer gets (allowed protocols, redirects, peer verification).
// Used by WebRequest (frame loop) and HttpClient (its own thread). Thread-safe.
#include <curl/curl.h>

#include <string>

namespace player {

class CurlSupport {
 public:
  // Initialises libcurl once per process; every user calls it before making a handle.
  static void EnsureInitialised();

  // The PEM file of the CAs that HTTPS peers must chain to. Empty (the default) uses the system's
  // trust store; a file replaces the system store entirely. Certificates are always verified.
  static void SetCaFile(const std::string& path);
  static std::string CaFile();

  // Applies the shared options to a fresh easy handle. `errorBuffer` must hold CURL_ERROR_SIZE
  // bytes and live as long as the handle. A network transfer speaks https only and follows
  // redirects only to https, at most UrlPolicy::kMaxRedirects of them; a local one (`localFile`,
  // for the URLs the player builds from its own folders) reads file:// only and never redirects.
  static void ApplyCommonOptions(CURL* easy, char* errorBuffer, bool localFile);

  // The error text of a finished transfer: libcurl's detailed message, else the code's text.
  static std::string ErrorText(CURLcode code, const char* errorBuffer);
};

}  // namespace player
