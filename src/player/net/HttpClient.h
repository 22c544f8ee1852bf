#pragma once
// The platform's asynchronous HTTP client, for probes that must not depend on the frame loop.
//
// An HttpClient owns one background thread with its own libcurl multi handle; it runs every
// transfer of its requests. HttpClient::Shared() is the process's client. A request is prepared
// (method, headers, the body through its request stream), started with BeginGetResponse, and its
// callback then runs exactly once on a worker thread of WorkerPool::Shared() — never on the
// client's thread and never on the main thread — with the whole answer read as text. Abort() from
// any thread ends a request early; its callback then reports Aborted.
//
// Only https:// URLs are fetched (UrlPolicy.h); the peer is always verified against the CA setting
// of CurlSupport (WebRequest::SetCaFile). Redirects are followed only to https, at most
// UrlPolicy::kMaxRedirects of them.
#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "player/Mutex.h"

namespace player {

class HttpClientRequest;

enum class HttpClientStatus {
  Completed,  // an HTTP answer arrived whole (any status; see IsSuccessStatusCode)
  Failed,     // no usable answer: connection, TLS, time-out, broken transfer
  Aborted,    // Abort() or the client shutting down
};

struct HttpClientResponse {
  HttpClientStatus status = HttpClientStatus::Failed;
  long statusCode = 0;  // the HTTP status of a completed exchange, else 0
  std::string body;     // the answer body as text (bytes as received)
  std::string error;    // why it failed or was aborted; for an error status "HTTP status N"
  bool IsSuccessStatusCode() const {
    return status == HttpClientStatus::Completed && statusCode >= 200 && statusCode < 300;
  }
};

class HttpClient {
 public:
  HttpClient();
  // Aborts every request still open (their callbacks report Aborted) and joins the thread.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process-wide client, made on first use. Thread-safe.
  static HttpClient& Shared();

  // Requests started and not yet reported. Thread-safe; for tests and diagnostics.
  std::size_t OpenRequests() const;

  struct Core;  // shared with the requests so they may outlive the client

 private:
  friend class HttpClientRequest;
  std::shared_ptr<Core> _core;
};

class HttpClientRequest : public std::enable_shared_from_this<HttpClientRequest> {
 public:
  using Callback = std::function<void(const HttpClientResponse&)>;

  // Throws std::invalid_argument unless `url` is an absolute https:// URL.
  static std::shared_ptr<HttpClientRequest> Create(const std::string& url,
                                                   HttpClient& client = HttpClient::Shared());
  ~HttpClientRequest();
  HttpClientRequest(const HttpClientRequest&) = delete;
  HttpClientRequest& operator=(const HttpClientRequest&) = delete;

  // The body to send: bytes written before BeginGetResponse. Opening it and writing nothing
  // sends an empty body (with Content-Length 0 for POST).
  class RequestStream {
   public:
    void Write(std::string_view bytes) { _bytes.append(bytes); }
    std::size_t Size() const { return _bytes.size(); }

   private:
    friend class HttpClientRequest;
    std::string _bytes;
  };

  // Set-up, before BeginGetResponse, by one thread; each throws std::logic_error afterwards.
  // The method is "GET" by default; it and the header texts are checked (std::invalid_argument).
  void SetMethod(const std::string& method);
  void SetHeader(const std::string& name, const std::string& value);
  // Whole seconds for the entire exchange; 0 (default) means none of its own.
  void SetTimeoutSeconds(int seconds);
  // An answer body longer than this fails the exchange (Failed); 0 (default) means no limit.
  void SetMaxBodyBytes(std::size_t bytes);
  // Connects directly, whatever proxy the environment names (libcurl obeys its variables).
  void SetNoProxy();
  RequestStream& OpenRequestStream();

  // Starts the exchange. `onDone` runs once on a worker thread when it ends (also when it was
  // aborted before it began). Only the first call starts anything.
  void BeginGetResponse(Callback onDone);
  // Any thread. Ends an open exchange with Aborted; no effect on one already reported.
  void Abort();
  // Any thread: the callback has been handed its answer (or is about to run).
  bool IsFinished() const;

  const std::string& Url() const { return _url; }
  const std::string& Method() const { return _method; }

 private:
  friend struct HttpClient::Core;
  HttpClientRequest(std::string url, std::shared_ptr<HttpClient::Core> core);
  void EnsureNotStarted() const;
  // Client thread: build the transfer; false when the request cannot start.
  bool MakeTransfer();
  void FreeTransfer() noexcept;
  static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);
  // Any thread, once: hands the answer to the callback on a worker thread.
  void Report(HttpClientResponse response);

  const std::string _url;
  const std::shared_ptr<HttpClient::Core> _core;
  std::string _method = "GET";
  std::vector<std::pair<std::string, std::string>> _headers;
  int _timeoutSeconds = 0;
  std::size_t _maxBodyBytes = 0;
  bool _noProxy = false;
  RequestStream _stream;

  mutable Mutex _mutex;
  bool _started GUARDED_BY(_mutex) = false;
  bool _abortRequested GUARDED_BY(_mutex) = false;
  bool _finished GUARDED_BY(_mutex) = false;
  Callback _onDone GUARDED_BY(_mutex);

  // Client thread only.
  CURL* _easy = nullptr;
  curl_slist* _headerList = nullptr;
  std::string _received;
  bool _bodyTooLong = false;
  char _errorBuffer[CURL_ERROR_SIZE] = {};
};

}  // namespace player
