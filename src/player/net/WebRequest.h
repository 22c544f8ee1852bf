#pragma once
// The engine's web request: one GET, one POST of a WebForm, or the read of a file:// URL (package
// files on the desktop; "jar:file://" URLs into an Android package are not handled here). The
// transfer runs inside the frame loop: the engine's WebRequestPump drives it once per frame and
// while the loop is idle, so there is no thread per request. Main thread only.
//
// Use: make it with Get or Post, optionally SetTimeout / SetRequestHeader / SetMaxBodyBytes /
// SetBodySink, then Send(); a routine may `co_await request->Send()` (or `co_await Await(request)`),
// or poll Result() / IsDone(). The owner holds the shared pointer; releasing it (or Dispose())
// while the transfer runs stops the transfer and frees its connection. Results stay readable after
// Dispose().
//
// Trust (UrlPolicy.h): Get and Post fetch https:// URLs only, verified, following redirects only to
// https; any other URL ends at Send() with ConnectionError and nothing is contacted. GetLocalFile
// reads a file:// URL that the player built from its own folders, and nothing else.
//
// Body limit: the body is taken in up to MaxBodyBytes(). A body announced or arriving longer stops
// the transfer at once (DataProcessingError, BodyOverLimit(), the text "The answer body is over N
// bytes"). The body buffer never holds or reserves more than the limit: an announced length is
// reserved at once; a body without one grows the buffer, the old and the new room together under
// one and a half times the limit.
//
// Completion codes, Result():
//   0 InProgress           before Send() and while the transfer runs.
//   1 Success              the whole body arrived and any HTTP status is below 400.
//   2 ConnectionError      no answer was received: refused connection, host not found, TLS
//                          handshake or certificate not trusted, the server closed without an
//                          answer, an unusable URL, a missing or unreadable file:// file, the
//                          request's own time-out (also when it strikes during the body), Abort().
//   3 ProtocolError        the server answered with an HTTP status of 400 or above; the body
//                          that came with it is kept in Data().
//   4 DataProcessingError  an answer began but its body could not be taken in: cut short (the
//                          server closed before the announced Content-Length), a broken chunked
//                          encoding, a receive failure after the status line, no memory, a body
//                          over the limit.
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/AsyncOperation.h"
#include "player/net/WebForm.h"

namespace player {

class WebRequestPump;

enum class WebRequestResult {
  InProgress = 0,
  Success = 1,
  ConnectionError = 2,
  ProtocolError = 3,
  DataProcessingError = 4
};

class WebRequest final : public AsyncOperation {
 public:
  static std::shared_ptr<WebRequest> Get(std::string url);
  // Sends `form` encoded as WebForm describes, with Content-Type application/x-www-form-urlencoded.
  static std::shared_ptr<WebRequest> Post(std::string url, const WebForm& form);
  // Reads a file:// URL built by the player from its own folders; never for a URL from outside.
  static std::shared_ptr<WebRequest> GetLocalFile(std::string url);

  // The body limit when none is set: the largest block the hybrid data's 32-bit lengths describe.
  static constexpr std::uint64_t kDefaultMaxBodyBytes = 0x7FFFFFFF;
  // The limit of the SSO endpoints' answers (probe, query, report), each a small JSON object.
  static constexpr std::uint64_t kSsoAnswerMaxBytes = 1024 * 1024;

  WebRequest(std::string method, std::string url, std::string body, bool localFile = false);
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Called on the main thread once for every request as it finishes (the desktop player counts
  // the bytes and paths of a run with it). One observer for the process; empty for none.
  using FinishObserver = std::function<void(const WebRequest&)>;
  static void SetFinishObserver(FinishObserver observer);

  // The trusted CA file for HTTPS, for every request of the process (empty = system store).
  static void SetCaFile(const std::string& path);
  static std::string CaFile();

  // Whole seconds for the entire transfer; 0 (the default) or less means no time-out of its own.
  // Takes effect at Send().
  void SetTimeout(int seconds) { _timeoutSeconds = seconds > 0 ? seconds : 0; }
  int Timeout() const { return _timeoutSeconds; }
  // The most body bytes taken in (at least 1; 0 keeps the default). Takes effect at Send().
  void SetMaxBodyBytes(std::uint64_t bytes) { _maxBodyBytes = bytes > 0 ? bytes : kDefaultMaxBodyBytes; }
  std::uint64_t MaxBodyBytes() const { return _maxBodyBytes; }
  // Adds a request header; throws std::invalid_argument for a name or value that would break the
  // header block (empty name, ':' in the name, a line break anywhere). Takes effect at Send().
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Hands the body to `sink` piece by piece as it arrives, instead of keeping it in Data() (a
  // download written to a file as it comes). At the first piece the answer's status and headers
  // are known (ResponseCode(), ResponseHeader()). A sink that returns false stops the transfer,
  // which ends with DataProcessingError. Set before Send().
  using BodySink = std::function<bool(std::span<const std::uint8_t> piece)>;
  void SetBodySink(BodySink sink) { _sink = std::move(sink); }

  // Starts the transfer on the current engine's pump. Only the first call starts anything.
  // Returns the request itself, so a routine can await it.
  WebRequest& Send();
  // Stops a transfer that is under way: it ends with ConnectionError and "Request aborted".
  // Before Send(), the later Send() ends the same way at once. No effect once done.
  void Abort();
  // Releases the transfer's handle (aborting it if it is under way). Idempotent; never throws.
  void Dispose() noexcept;

  const std::string& Method() const { return _method; }
  const std::string& Url() const { return _url; }
  WebRequestResult Result() const { return _result; }
  int ResultCode() const { return static_cast<int>(_result); }
  bool IsDone() const override { return _result != WebRequestResult::InProgress; }
  // Download progress 0 to 1 when the length is announced; 0 until done otherwise.
  float Progress() const override;
  // The HTTP status of the (last) answer; 0 for file:// and when nothing was answered. Known as
  // soon as the answer's headers have arrived.
  long ResponseCode() const { return _responseCode; }
  // The value of the (last) answer's header of that name (case-insensitive; the last one when it
  // came twice), without surrounding blanks; none when the answer had none.
  std::optional<std::string> ResponseHeader(std::string_view name) const;
  // Body bytes received so far; it grows while the transfer runs.
  std::uint64_t DownloadedBytes() const { return _downloadedBytes; }
  // The body; complete once Result() is Success (partial or empty otherwise).
  const std::vector<std::uint8_t>& Data() const { return _data; }
  std::vector<std::uint8_t> TakeData() { return std::exchange(_data, {}); }
  std::string Text() const { return std::string(_data.begin(), _data.end()); }
  // Why the request did not succeed; empty on success and while in progress.
  const std::string& Error() const { return _error; }
  // The transfer was stopped because its body was announced or arrived longer than the limit.
  bool BodyOverLimit() const { return _bodyOverLimit; }

 private:
  friend class WebRequestPump;
  static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);
  static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);
  // Called by the pump when libcurl finished the transfer.
  void OnTransferDone(CURLcode code);
  void Finish(WebRequestResult result, std::string error);
  void ReleaseHandle() noexcept;
  // Appends a piece of the body within the limit; false when it would pass the limit.
  bool TakeBody(const char* bytes, std::size_t length);

  std::string _method;
  std::string _url;
  std::string _body;
  std::vector<std::pair<std::string, std::string>> _headers;
  int _timeoutSeconds = 0;
  std::uint64_t _maxBodyBytes = kDefaultMaxBodyBytes;
  bool _localFile = false;
  bool _sent = false;
  bool _abortRequested = false;

  CURL* _easy = nullptr;
  curl_slist* _headerList = nullptr;
  std::shared_ptr<WebRequestPump> _pump;  // keeps the multi handle alive while the easy one is in it
  char _errorBuffer[CURL_ERROR_SIZE] = {};

  WebRequestResult _result = WebRequestResult::InProgress;
  long _responseCode = 0;
  std::uint64_t _downloadedBytes = 0;
  std::uint64_t _expectedBytes = 0;  // announced body length, 0 when unknown
  std::vector<std::uint8_t> _data;
  BodySink _sink;
  std::vector<std::pair<std::string, std::string>> _responseHeaders;  // of the last answer
  bool _bodyOverLimit = false;
  std::string _error;
};

}  // namespace player
