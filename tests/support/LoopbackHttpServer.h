#pragma once
// A real HTTPS server on 127.0.0.1 and a free port, serving on its own threads, for tests of code
// that talks to servers. By default it serves with the shared test certificate (SharedTestCa.h:
// a test trusts it with a TrustSharedTestCa); it may be given its own certificate, or speak plain
// HTTP where a test needs a plain leg to show that nothing is fetched from it. Handlers are
// registered per path; the server records every request it receives, and can be told to answer
// late, never answer, answer with a status, cut a body short or stream one without end. The
// destructor stops it, releasing handlers that hang, so it never blocks.
//
// Register handlers before the client sends; recording and the switches are thread-safe. A Range
// header is the handler's to answer: the server sends every body as its Reply gives it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (case-insensitive), empty when absent.
  std::string Header(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set above body.size(): the answer announces this Content-Length, sends only `body` and
  // then closes the connection.
  std::size_t announcedLength = 0;
  // When set below body.size(): the first `pauseAfter` bytes go out, then the answer waits until
  // LoopbackHttpServer::ResumePaused() (or Stop) before sending the rest.
  std::size_t pauseAfter = 0;

  // When set: the answer is sent chunked, `body` again and again, until the client goes or the
  // server stops.
  bool endless = false;

  static Reply Text(std::string text, int status = 200);
  static Reply CutShort(std::string sent, std::size_t announced);
  static Reply PausedAfter(std::string body, std::size_t pauseAfter);
  static Reply Endless(std::string piece);
};

// Selects the plain-HTTP form of the server.
struct PlainHttp {};

class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // HTTPS with the shared test certificate.
  LoopbackHttpServer();
  // Plain HTTP.
  explicit LoopbackHttpServer(PlainHttp);
  // HTTPS with this PEM certificate (chain) and key.
  LoopbackHttpServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return _port; }
  // "http://127.0.0.1:PORT" (or https), without a trailing "/".
  std::string BaseUrl() const;
  std::string Url(const std::string& path) const { return BaseUrl() + path; }

  // Exact paths (no patterns).
  void Get(const std::string& path, Handler handler);
  void Post(const std::string& path, Handler handler);
  // GET of an in-memory file.
  void ServeFile(const std::string& path, std::string content,
                 std::string contentType = "application/octet-stream");
  // GET of the files under `folder` at `urlPrefix` (e.g. "/files").
  void ServeFolder(const std::string& urlPrefix, const std::filesystem::path& folder);
  // GET and POST answered with `status` and `body`.
  void ServeStatus(const std::string& path, int status, std::string body = "");

  // Every answer waits this long first (interrupted by Stop).
  void SetDelay(std::chrono::milliseconds delay);
  // While on, requests are recorded but never answered, until SetHang(false) or Stop.
  void SetHang(bool hang);
  // Lets every answer paused by Reply::pauseAfter (now or later) send the rest.
  void ResumePaused();

  std::vector<RecordedRequest> Requests() const;
  // Waits up to `limit` (real time) until at least `count` requests were recorded.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

  // Stops serving and joins the server thread; idempotent.
  void Stop();

  struct State;  // the server's insides, shared with its handler threads

 private:
  void Start();
  std::shared_ptr<State> _state;
  int _port = 0;
  bool _https = false;
};

}  // namespace testsupport
