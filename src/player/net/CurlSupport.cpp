/*
 * Holds what curl transfers have in common: the one-time start of the library, an optional CA file
 * for the whole process and the options of an easy handle. The CA file is read when the options
 * are applied, so a change reaches handles set up later, not those already configured.
 */
#include "player/net/CurlSupport.h"

#include "player/net/UrlPolicy.h"

#include <mutex>
#include <stdexcept>

#include "player/Mutex.h"

namespace player {

namespace {
Mutex g_settingsMutex;
std::string g_caFile GUARDED_BY(g_settingsMutex);
}  // namespace

void CurlSupport::EnsureInitialised() {
  static std::once_flag once;
  // If the start throws, the flag stays unset and the next caller tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("libcurl failed to start");
  });
}

void CurlSupport::SetCaFile(const std::string& path) {
  MutexLock lock(g_settingsMutex);
  g_caFile = path;
}

std::string CurlSupport::CaFile() {
  MutexLock lock(g_settingsMutex);
  return g_caFile;
}

void CurlSupport::ApplyCommonOptions(CURL* easy, char* errorBuffer, bool localFile) {
  // Emptied first because ErrorText takes an empty buffer as the sign to use the code's general
  // text. libcurl keeps the pointer, so the buffer must outlive the handle's transfers.
  errorBuffer[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  // Several threads run transfers; signals would reach the wrong one.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A local transfer accepts only file URLs and follows no redirects.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, localFile ? "file" : UrlPolicy::kNetworkProtocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, UrlPolicy::kNetworkProtocols);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, localFile ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, UrlPolicy::kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = CaFile();
  if (!caFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());  // libcurl copies the text
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
}

std::string CurlSupport::ErrorText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer && errorBuffer[0] != '\0') return errorBuffer;
  return curl_easy_strerror(code);
}

}  // namespace player
