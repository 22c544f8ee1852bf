/*
 * Carries HTTPS requests from the caller's thread through one libcurl thread to a worker thread.
 * BeginGetResponse submits the request to the Core, whose Loop builds the transfer, drives it,
 * collects the body through OnBody and turns the result into a response; Report then hands that to
 * the callback. Set-up fields are written before the start and read by the client thread without a
 * lock, so the order of calls matters. The Core's mutex guards the queues and each request's own
 * mutex guards its state flags; neither is taken while the other is held.
 */
#include "player/net/HttpClient.h"

#include <atomic>
#include <stdexcept>

#include "player/LifecycleBoundary.h"
#include "player/WorkerPool.h"
#include "player/net/CurlSupport.h"
#include "player/net/UrlPolicy.h"

namespace player {

namespace {
bool IsTokenChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "X-Id" passes; "", "X Id" and "X:" do not. Since line breaks and colons are refused too, an
// accepted name or method cannot break up the request's header lines.
bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsTokenChar(c)) return false;
  return true;
}

HttpClientResponse Aborted(const char* why) {
  HttpClientResponse response;
  response.status = HttpClientStatus::Aborted;
  response.error = why;
  return response;
}

constexpr const char* kAbortedText = "The request was aborted";
constexpr const char* kShutdownText = "The HTTP client was shut down";
}  // namespace

// The client's thread and what it shares with the requests. Requests keep the core alive, so an
// Abort() after the client is gone is harmless.
struct HttpClient::Core {
  Mutex mutex;
  std::vector<std::shared_ptr<HttpClientRequest>> toStart GUARDED_BY(mutex);
  std::vector<std::shared_ptr<HttpClientRequest>> toAbort GUARDED_BY(mutex);
  bool stopping GUARDED_BY(mutex) = false;
  // Used by the client thread without the lock; other threads only wake it, under the lock, so
  // that the wake-up never meets the clean-up in ~HttpClient.
  CURLM* multi = nullptr;
  // Raised by Submit and lowered once for each request: in Start when it is refused, in Drop when
  // it was active, or in Loop's stop branch.
  std::atomic<std::size_t> open{0};
  std::thread thread;
  // The reference held here keeps a request alive during its transfer, while libcurl holds plain
  // pointers to the object and its error buffer.
  std::map<CURL*, std::shared_ptr<HttpClientRequest>> active;  // client thread only

  // The check of `stopping` and the push share one lock, so an accepted request is in the queue
  // before Loop can take its last look at it. False means nothing was queued and the caller must
  // report.
  bool Submit(std::shared_ptr<HttpClientRequest> request) {
    MutexLock lock(mutex);
    if (stopping) return false;
    open.fetch_add(1);
    toStart.push_back(std::move(request));
    curl_multi_wakeup(multi);
    return true;
  }

  void RequestAbort(std::shared_ptr<HttpClientRequest> request) {
    MutexLock lock(mutex);
    if (stopping) return;  // the shutdown aborts it anyway
    toAbort.push_back(std::move(request));
    curl_multi_wakeup(multi);
  }

  void Drop(CURL* easy, HttpClientResponse response) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    // A copy, because the erase below may release the last other reference. The handle must leave
    // the multi set before FreeTransfer cleans it up.
    auto request = it->second;
    curl_multi_remove_handle(multi, easy);
    active.erase(it);
    request->FreeTransfer();
    open.fetch_sub(1);  // before the report, so a callback never sees itself still open
    request->Report(std::move(response));
  }

  void Start(const std::shared_ptr<HttpClientRequest>& request) {
    bool abortRequested;
    {
      MutexLock lock(request->_mutex);
      abortRequested = request->_abortRequested;
    }
    HttpClientResponse refused;
    // Catches an abort that came after BeginGetResponse but before this round, even one that
    // reached toAbort before the request reached toStart.
    if (abortRequested) {
      refused = Aborted(kAbortedText);
    } else if (!request->MakeTransfer()) {
      refused.error = "The request could not be started";
    } else if (curl_multi_add_handle(multi, request->_easy) != CURLM_OK) {
      request->FreeTransfer();
      refused.error = "The request could not be started";
    } else {
      active[request->_easy] = request;
      return;
    }
    open.fetch_sub(1);
    request->Report(std::move(refused));
  }

  void Loop() {
    for (;;) {
      std::vector<std::shared_ptr<HttpClientRequest>> starts;
      std::vector<std::shared_ptr<HttpClientRequest>> aborts;
      bool stop;
      {
        MutexLock lock(mutex);
        starts.swap(toStart);
        aborts.swap(toAbort);
        stop = stopping;
      }
      if (stop) {
        // Pending aborts need no handling here: each started request is reported as Aborted
        // anyway, either from this queue or from `active`.
        for (auto& request : starts) {
          open.fetch_sub(1);
          request->Report(Aborted(kShutdownText));
        }
        while (!active.empty()) Drop(active.begin()->first, Aborted(kShutdownText));
        return;
      }
      for (auto& request : starts) Start(request);
      // Runs after the starts, so a request submitted and aborted in the same round is found. A
      // null handle means it has been reported already or has yet to be started, where Start sees
      // the flag.
      for (auto& request : aborts)
        if (request->_easy) Drop(request->_easy, Aborted(kAbortedText));

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Handle and code are copied out first, because the message is no longer valid once Drop
        // removes the handle.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto it = active.find(easy);
        if (it == active.end()) continue;
        HttpClientResponse response;
        // Any HTTP status counts as Completed: a 404 arrives with its body, statusCode 404 and the
        // error "HTTP status 404".
        if (code == CURLE_OK) {
          response.status = HttpClientStatus::Completed;
          curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
          response.body = std::move(it->second->_received);
          if (response.statusCode >= 400)
            response.error = "HTTP status " + std::to_string(response.statusCode);
        } else {
          // The size limit is hit in two ways: libcurl refuses an announced length, or OnBody
          // stops the transfer and sets _bodyTooLong, where the code alone would only tell of a
          // write error.
          response.status = HttpClientStatus::Failed;
          response.error =
              it->second->_bodyTooLong || code == CURLE_FILESIZE_EXCEEDED
                  ? "The answer body is over " + std::to_string(it->second->_maxBodyBytes) + " bytes"
                  : CurlSupport::ErrorText(code, it->second->_errorBuffer);
        }
        Drop(easy, std::move(response));
      }
      // Sleeps until a socket, a libcurl timer or a wake-up needs attention, one second at most. A
      // wake-up sent before this call is remembered and ends the wait at once.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpClient::HttpClient() : _core(std::make_shared<Core>()) {
  CurlSupport::EnsureInitialised();
  _core->multi = curl_multi_init();
  if (!_core->multi) throw std::runtime_error("libcurl could not make a transfer set");
  Core* core = _core.get();
  _core->thread = std::thread([core] { core->Loop(); });
}

HttpClient::~HttpClient() {
  {
    MutexLock lock(_core->mutex);
    _core->stopping = true;
  }
  curl_multi_wakeup(_core->multi);
  _core->thread.join();
  // Waits for a Submit or RequestAbort that is still inside its wake-up; later ones see `stopping`
  // and leave the multi handle alone.
  MutexLock lock(_core->mutex);
  curl_multi_cleanup(_core->multi);
  _core->multi = nullptr;
}

HttpClient& HttpClient::Shared() {
  // The callbacks go to the shared worker pool; making it first keeps it alive past this client.
  static HttpClient& client = []() -> HttpClient& {
    WorkerPool::Shared();
    static HttpClient instance;
    return instance;
  }();
  return client;
}

std::size_t HttpClient::OpenRequests() const {
  return _core->open.load();
}

std::shared_ptr<HttpClientRequest> HttpClientRequest::Create(const std::string& url, HttpClient& client) {
  CurlSupport::EnsureInitialised();
  if (const std::string refusal = UrlPolicy::RefusalOfNetworkUrl(url); !refusal.empty())
    throw std::invalid_argument(refusal);
  // The constructor is private, so std::make_shared cannot reach it. The request must be owned by
  // a shared_ptr, because BeginGetResponse, Abort and Report call shared_from_this().
  return std::shared_ptr<HttpClientRequest>(new HttpClientRequest(url, client._core));
}

HttpClientRequest::HttpClientRequest(std::string url, std::shared_ptr<HttpClient::Core> core)
    : _url(std::move(url)), _core(std::move(core)) {}

HttpClientRequest::~HttpClientRequest() {
  FreeTransfer();
}

// The lock covers only this check, not the write that follows in the setter; that is why set-up
// belongs to one thread and must end before BeginGetResponse.
void HttpClientRequest::EnsureNotStarted() const {
  MutexLock lock(_mutex);
  if (_started) throw std::logic_error("the request has already been started");
}

void HttpClientRequest::SetMethod(const std::string& method) {
  EnsureNotStarted();
  if (!IsToken(method)) throw std::invalid_argument("invalid HTTP method: " + method);
  _method = method;
}

void HttpClientRequest::SetHeader(const std::string& name, const std::string& value) {
  EnsureNotStarted();
  // MakeTransfer pastes the value into a header line, where a line break would begin another
  // header. Setting a name twice keeps both entries.
  if (!IsToken(name) || value.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("invalid request header: " + name);
  _headers.emplace_back(name, value);
}

void HttpClientRequest::SetTimeoutSeconds(int seconds) {
  EnsureNotStarted();
  // Negative values become 0, so -5 means no time limit of the request's own.
  _timeoutSeconds = seconds > 0 ? seconds : 0;
}

void HttpClientRequest::SetMaxBodyBytes(std::size_t bytes) {
  EnsureNotStarted();
  _maxBodyBytes = bytes;
}

void HttpClientRequest::SetNoProxy() {
  EnsureNotStarted();
  _noProxy = true;
}

HttpClientRequest::RequestStream& HttpClientRequest::OpenRequestStream() {
  EnsureNotStarted();
  // Only the opening is checked. Writes through the reference must also end before
  // BeginGetResponse, since the client thread reads the bytes without a lock.
  return _stream;
}

void HttpClientRequest::BeginGetResponse(Callback onDone) {
  bool abortRequested;
  {
    MutexLock lock(_mutex);
    // A second call is ignored silently and its callback never runs.
    if (_started) return;
    _started = true;
    _onDone = std::move(onDone);
    abortRequested = _abortRequested;
  }
  // An Abort before the start only sets the flag; the report comes from here, without involving
  // the client thread.
  if (abortRequested) {
    Report(Aborted(kAbortedText));
  } else if (!_core->Submit(shared_from_this())) {
    Report(Aborted(kShutdownText));
  }
}

void HttpClientRequest::Abort() {
  bool started;
  {
    MutexLock lock(_mutex);
    if (_finished || _abortRequested) return;
    _abortRequested = true;
    started = _started;
  }
  // Called after the request's lock is released. Before the start there is no callback to report
  // to, so the flag alone is enough.
  if (started) _core->RequestAbort(shared_from_this());
}

bool HttpClientRequest::IsFinished() const {
  MutexLock lock(_mutex);
  return _finished;
}

bool HttpClientRequest::MakeTransfer() {
  _easy = curl_easy_init();
  if (!_easy) return false;
  CurlSupport::ApplyCommonOptions(_easy, _errorBuffer, false);
  curl_easy_setopt(_easy, CURLOPT_URL, _url.c_str());
  curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &HttpClientRequest::OnBody);
  curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
  if (_timeoutSeconds > 0) curl_easy_setopt(_easy, CURLOPT_TIMEOUT, static_cast<long>(_timeoutSeconds));
  // An announced length over the limit fails before the body; the write callback checks the rest.
  if (_maxBodyBytes > 0)
    curl_easy_setopt(_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_maxBodyBytes));
  if (_noProxy) curl_easy_setopt(_easy, CURLOPT_PROXY, "");  // "" turns proxies off, variables too
  const std::string& body = _stream._bytes;
  if (_method == "POST") {
    // The size goes first: libcurl then copies exactly that many bytes, while without it the copy
    // would stop at the first zero byte. For "a\0b" that is 3 bytes instead of 1.
    curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(_easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (_method == "HEAD") {
    curl_easy_setopt(_easy, CURLOPT_NOBODY, 1L);
  } else if (_method != "GET") {
    // Only the method's name changes; a body makes libcurl send a POST-style request under that
    // name. The comparison is exact, so "post" lands here too, and a body written for GET or HEAD
    // is not sent.
    curl_easy_setopt(_easy, CURLOPT_CUSTOMREQUEST, _method.c_str());
    if (!body.empty()) {
      curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(_easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }
  // A name with nothing after the colon removes the header: libcurl would otherwise add "Expect:
  // 100-continue" to larger bodies and wait for the server's go-ahead.
  _headerList = curl_slist_append(_headerList, "Expect:");
  for (const auto& [name, value] : _headers) {
    // "X-Empty;" is libcurl's form for a header sent without a value; "X-Empty:" would suppress
    // the header instead.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    _headerList = curl_slist_append(_headerList, line.c_str());
  }
  curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headerList);
  return true;
}

// The list goes after the handle, because libcurl uses it without copying. Resetting both pointers
// makes repeated calls harmless, and a null _easy tells Loop that there is no transfer to abort.
void HttpClientRequest::FreeTransfer() noexcept {
  if (_easy) curl_easy_cleanup(_easy);
  _easy = nullptr;
  if (_headerList) curl_slist_free_all(_headerList);
  _headerList = nullptr;
}

std::size_t HttpClientRequest::OnBody(char* bytes, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<HttpClientRequest*>(self);
  const std::size_t length = size * count;
  // With a limit of 10 and 8 bytes received, a chunk of 2 still fits, while a chunk of 3 makes 11
  // and ends the transfer.
  if (request->_maxBodyBytes > 0 && request->_received.size() + length > request->_maxBodyBytes) {
    request->_bodyTooLong = true;
    return 0;  // ends the transfer with a write error
  }
  try {
    // Running out of memory is turned into a write error, since an exception must not pass through
    // libcurl's C code.
    request->_received.append(bytes, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

void HttpClientRequest::Report(HttpClientResponse response) {
  Callback onDone;
  {
    MutexLock lock(_mutex);
    // Whoever sets _finished first delivers; a later report is dropped. IsFinished() is therefore
    // true before the callback has run.
    if (_finished) return;
    _finished = true;
    onDone = std::move(_onDone);
  }
  if (!onDone) return;
  // Keeps the request alive until the callback has returned, even if the caller has let go of it.
  auto keep = shared_from_this();
  WorkerPool::Shared().Run<void>([keep, onDone = std::move(onDone), response = std::move(response)] {
    CallGuarded("HTTP client callback threw", [&] { onDone(response); });
  });
}

}  // namespace player
