#pragma once
// A web client that downloads a text: GET over the shared HttpClient, straight to the server
// (never through a proxy the environment names), HTTPS always verified, bodies over
// kMaxTextBytes refused. The completion runs on the main thread of the engine that started the
// download, once, in a later frame; the moment the text arrived is taken on the network side, so
// a frame's wait does not count in it.
//
// The download does not belong to the client: a client may be dropped right after the start and
// the download goes on; Abort on its handle ends it (the completion then reports the abort).
// Start on the main thread; Abort from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace player {

class HttpClientRequest;

struct TextDownloadResult {
  bool ok = false;                // a 2xx answer arrived whole
  std::string text;               // its body (bytes as received), when ok
  std::string error;              // why it failed, when !ok
  std::int64_t arrivalTicks = 0;  // UTC ticks when the answer arrived (0 when none did)
};

class TextDownload {
 public:
  explicit TextDownload(std::shared_ptr<HttpClientRequest> request) : _request(std::move(request)) {}
  void Abort();

 private:
  std::shared_ptr<HttpClientRequest> _request;  // none when the request could not be made
};

class TextWebClient {
 public:
  static constexpr std::size_t kMaxTextBytes = 1024 * 1024;
  using Callback = std::function<void(const TextDownloadResult&)>;

  // A URL that is not an absolute http(s) URL fails too, through the same completion.
  std::shared_ptr<TextDownload> DownloadStringAsync(const std::string& url, Callback onDone);
};

}  // namespace player
