/*
 * Runs a GET through HttpClientRequest and posts its outcome to the engine's main thread. The
 * response handler builds the result before posting it. A request that cannot be made reports
 * through the same post, so callers handle one path.
 */
#include "player/net/TextWebClient.h"

#include <exception>

#include "player/Engine.h"
#include "player/net/HttpClient.h"

namespace player {

void TextDownload::Abort() {
  // Null after a refused request, where there is nothing to abort.
  if (_request) _request->Abort();
}

std::shared_ptr<TextDownload> TextWebClient::DownloadStringAsync(const std::string& url, Callback onDone) {
  Engine& engine = Engine::Current();
  std::weak_ptr<MainThreadContext> mainThread = engine.MainThreadPtr();
  std::shared_ptr<HttpClientRequest> request;
  try {
    request = HttpClientRequest::Create(url);
    request->SetNoProxy();
    request->SetMaxBodyBytes(kMaxTextBytes);
  } catch (const std::exception& e) {
    TextDownloadResult refused;
    refused.error = e.what();
    PostIfAlive(mainThread, [onDone = std::move(onDone), refused] { onDone(refused); });
    return std::make_shared<TextDownload>(nullptr);
  }
  // Shared ownership keeps the clock readable in the handler even if the engine goes first.
  std::shared_ptr<Clock> clock = engine.ClockPtr();
  request->BeginGetResponse(
      [mainThread, clock, onDone = std::move(onDone)](const HttpClientResponse& response) {
        TextDownloadResult result;
        // Taken before the post; a completed 404 gets a time too, though ok stays false.
        if (response.status == HttpClientStatus::Completed) result.arrivalTicks = clock->UtcTicks();
        result.ok = response.IsSuccessStatusCode();
        if (result.ok) {
          result.text = response.body;
        } else {
          result.error = response.error.empty() ? "no answer" : response.error;
        }
        PostIfAlive(mainThread, [onDone, result = std::move(result)] { onDone(result); });
      });
  return std::make_shared<TextDownload>(std::move(request));
}

}  // namespace player
