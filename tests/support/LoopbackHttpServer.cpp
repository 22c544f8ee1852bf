/*
 * Runs an httplib server on a loopback port and lets tests decide how each request is answered.
 * Two catch-all routes hand GET and POST requests to Dispatch, which picks a registered route; the
 * wrapper made by Route records the request, applies hang and delay, calls the test's handler and
 * passes its Reply to Apply, which chooses how the body is sent. Routes, recorded requests and
 * switches live in State under one mutex, with one condition variable for its waiters. Start binds
 * before its thread listens, and Stop must wake the waiters before it joins that thread.
 */
#include "support/LoopbackHttpServer.h"

#include <httplib.h>

#include <strings.h>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "player/Mutex.h"
#include "support/SharedTestCa.h"

namespace testsupport {

namespace {
// Makes a literal path usable as a regular expression, so "/a.b" becomes "/a\.b" and does not also
// match "/axb".
std::string EscapeForPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

RecordedRequest Record(const httplib::Request& request) {
  RecordedRequest record;
  record.method = request.method;
  record.path = request.path;
  if (auto mark = request.target.find('?'); mark != std::string::npos)
    record.query = request.target.substr(mark + 1);
  for (const auto& [name, value] : request.headers) record.headers.emplace_back(name, value);
  record.body = request.body;
  return record;
}

}  // namespace

struct LoopbackHttpServer::State {
  // A path pattern of one method and what answers it.
  struct Route {
    std::string method;
    std::regex pattern;
    httplib::Server::Handler handler;
  };

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable player::Mutex mutex;
  std::vector<Route> routes GUARDED_BY(mutex);  // in the order added; the first match answers
  // Signals a new request, a changed hang, a resume and a stop alike, so each waiter rechecks its
  // own condition after waking.
  mutable std::condition_variable changed;
  std::vector<RecordedRequest> requests GUARDED_BY(mutex);
  std::chrono::milliseconds delay GUARDED_BY(mutex){0};
  bool hang GUARDED_BY(mutex) = false;
  bool resumed GUARDED_BY(mutex) = false;
  bool stopping GUARDED_BY(mutex) = false;
  bool stopped GUARDED_BY(mutex) = false;
};

namespace {
// The body forms exclude each other and are tried in order: a pause, then endless, then an
// announced length, then the plain body. Body providers run after this function returns, while
// httplib writes the response, so they capture copies of the body, not references into reply.
void Apply(LoopbackHttpServer::State* state, const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.pauseAfter > 0 && reply.pauseAfter < reply.body.size()) {
    response.set_content_provider(reply.body.size(), reply.contentType,
                                  [state, body = reply.body, pause = reply.pauseAfter](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // httplib calls the provider again with the offset already
                                    // sent: the first call writes pause bytes, the second waits
                                    // and writes the rest. For 10 bytes with a pause after 4, that
                                    // is bytes 0 to 3, then 4 to 9.
                                    if (offset == 0) {
                                      sink.write(body.data(), pause);
                                      return true;
                                    }
                                    {
                                      player::UniqueLock lock(state->mutex);
                                      while (!state->resumed && !state->stopping) lock.Wait(state->changed);
                                      if (state->stopping) return false;
                                    }
                                    sink.write(body.data() + offset, body.size() - offset);
                                    return true;
                                  });
  } else if (reply.endless) {
    response.set_chunked_content_provider(reply.contentType,
                                          [state, piece = reply.body](std::size_t, httplib::DataSink& sink) {
                                            {
                                              // Checked before each piece, since the stream has no
                                              // end of its own; a failed write, when the client
                                              // has gone, ends it too.
                                              player::MutexLock lock(state->mutex);
                                              if (state->stopping) return false;
                                            }
                                            return sink.write(piece.data(), piece.size());
                                          });
  } else if (reply.announcedLength > reply.body.size()) {
    response.set_content_provider(
        reply.announcedLength, reply.contentType,
        [body = reply.body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // With 10 bytes of an announced 100, the first call sends min(100, 10) = 10, and the
          // next, at offset 10, stops here.
          if (offset >= body.size()) return false;  // the rest never comes: the connection closes
          sink.write(body.data() + offset, std::min(length, body.size() - offset));
          return true;
        });
  } else {
    response.set_content(reply.body, reply.contentType.c_str());
  }
}

// Takes a regular expression, so callers escape literal paths first. Routes are only appended: a
// second one for the same method and path never answers, because Dispatch stops at the first
// match.
void AddRoute(LoopbackHttpServer::State* state, std::string method, const std::string& pattern,
              httplib::Server::Handler handler) {
  player::MutexLock lock(state->mutex);
  state->routes.push_back({std::move(method), std::regex(pattern), std::move(handler)});
}

// Answers a request with the first route of its method whose pattern matches the whole path.
void Dispatch(LoopbackHttpServer::State* state, const std::string& method, const httplib::Request& request,
              httplib::Response& response) {
  // Copied under the lock but run after it is released, because the handler made by Route takes
  // the same mutex and may wait for long; other requests can be dispatched meanwhile.
  httplib::Server::Handler handler;
  {
    player::MutexLock lock(state->mutex);
    for (const auto& route : state->routes) {
      if (route.method == method && std::regex_match(request.path, route.pattern)) {
        handler = route.handler;
        break;
      }
    }
  }
  // Answered here without passing through Route, so a request that matches no route is not
  // recorded.
  if (!handler) {
    response.status = 404;
    return;
  }
  // The handlers answer a Range request themselves (a test's server may answer it wrongly on
  // purpose): the parsed ranges are dropped, so the server never cuts a body by them. The request
  // object is the server's own, not a constant, so changing it is well defined.
  const_cast<httplib::Request&>(request).ranges.clear();
  handler(request, response);
}
}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return "";
}

Reply Reply::Text(std::string text, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(text);
  reply.contentType = "text/plain; charset=utf-8";
  return reply;
}

Reply Reply::PausedAfter(std::string body, std::size_t pauseAfter) {
  Reply reply;
  reply.body = std::move(body);
  reply.pauseAfter = pauseAfter;
  return reply;
}

Reply Reply::Endless(std::string piece) {
  Reply reply;
  reply.body = std::move(piece);
  reply.endless = true;
  return reply;
}

Reply Reply::CutShort(std::string sent, std::size_t announced) {
  Reply reply;
  reply.body = std::move(sent);
  reply.announcedLength = announced;
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer()
    : LoopbackHttpServer(SharedTestCa::ServerFiles().certFile, SharedTestCa::ServerFiles().keyFile) {}

LoopbackHttpServer::LoopbackHttpServer(PlainHttp) : _state(std::make_shared<State>()) {
  _state->server = std::make_unique<httplib::Server>();
  Start();
}

LoopbackHttpServer::LoopbackHttpServer(const std::filesystem::path& certFile,
                                       const std::filesystem::path& keyFile)
    : _state(std::make_shared<State>()), _https(true) {
  auto server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!server->is_valid()) throw std::runtime_error("the HTTPS server could not load its certificate");
  _state->server = std::move(server);
  Start();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  Stop();
}

void LoopbackHttpServer::Start() {
  State* state = _state.get();
  // Each answer closes its connection, so stopping never waits on an idle kept-alive one.
  state->server->set_keep_alive_max_count(1);
  // Small answers go out at once instead of waiting for the client's delayed acknowledgement.
  state->server->set_tcp_nodelay(true);
  // The server's own routes are set once, before it runs, and look up the routes that tests add
  // later under the state's lock. The client's connection orders a route's registration before
  // its first use, but only the lock shows that order to the thread checker.
  state->server->Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
    Dispatch(state, "GET", request, response);
  });
  state->server->Post(".*", [state](const httplib::Request& request, httplib::Response& response) {
    Dispatch(state, "POST", request, response);
  });
  _port = state->server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("cannot bind a loopback port");
  // Binding came first, so the port is known before the thread starts. The thread holds only a
  // plain State pointer, which stays valid because Stop joins it before the state goes.
  state->thread = std::thread([state] { state->server->listen_after_bind(); });
  // Stop() is only safe once the listen loop runs.
  while (!state->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {
// Records the request, holds it while the server hangs, waits out the delay, then answers.
httplib::Server::Handler Route(LoopbackHttpServer::State* state, LoopbackHttpServer::Handler handler) {
  return [state, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record = Record(request);
    {
      player::UniqueLock lock(state->mutex);
      state->requests.push_back(record);
      // Notified before the hang, so WaitForRequests sees a request that is still waiting for its
      // answer.
      state->changed.notify_all();
      while (state->hang && !state->stopping) lock.Wait(state->changed);
      if (!state->stopping && state->delay.count() > 0) {
        // The deadline is fixed once, since another request or a switch also wakes this wait: with
        // a 500 ms delay, a wake after 100 ms leaves 400 ms to go. Calling SetDelay now affects
        // only requests that have not got this far.
        const auto until = std::chrono::steady_clock::now() + state->delay;
        while (!state->stopping && lock.WaitUntil(state->changed, until) == std::cv_status::no_timeout) {
        }
      }
      if (state->stopping) {
        response.status = 503;
        return;
      }
    }
    // Runs with the mutex released, so the handler may itself call Requests, SetDelay and the
    // like, which lock it.
    Apply(state, handler(record), response);
  };
}

}  // namespace

std::string LoopbackHttpServer::BaseUrl() const {
  return std::string(_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port);
}

void LoopbackHttpServer::Get(const std::string& path, Handler handler) {
  AddRoute(_state.get(), "GET", EscapeForPattern(path), Route(_state.get(), std::move(handler)));
}

void LoopbackHttpServer::Post(const std::string& path, Handler handler) {
  AddRoute(_state.get(), "POST", EscapeForPattern(path), Route(_state.get(), std::move(handler)));
}

void LoopbackHttpServer::ResumePaused() {
  {
    player::MutexLock lock(_state->mutex);
    _state->resumed = true;
  }
  _state->changed.notify_all();
}

void LoopbackHttpServer::ServeFile(const std::string& path, std::string content, std::string contentType) {
  // The handler owns the content and copies it into each reply, so the file can be fetched again
  // and again.
  Get(path, [content = std::move(content), contentType = std::move(contentType)](const RecordedRequest&) {
    Reply reply;
    reply.body = content;
    reply.contentType = contentType;
    return reply;
  });
}

void LoopbackHttpServer::ServeFolder(const std::string& urlPrefix, const std::filesystem::path& folder) {
  const auto root = std::filesystem::weakly_canonical(folder);
  // Unlike Get, this leaves a pattern after the escaped prefix. For "/files" skip is 7, so
  // "/files/a/b.txt" yields "a/b.txt"; the .+ needs at least one character, so "/files/" alone
  // does not match.
  AddRoute(_state.get(), "GET", EscapeForPattern(urlPrefix) + "/(.+)",
           Route(_state.get(), [root, skip = urlPrefix.size() + 1](const RecordedRequest& request) {
             const std::filesystem::path relative(request.path.substr(skip));
             for (const auto& part : relative)
               if (part == "..") return Reply::Text("", 403);
             std::ifstream in(root / relative, std::ios::binary);
             if (!in) return Reply::Text("", 404);
             Reply reply;
             reply.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
             return reply;
           }));
}

void LoopbackHttpServer::ServeStatus(const std::string& path, int status, std::string body) {
  auto answer = [status, body = std::move(body)](const RecordedRequest&) {
    return Reply::Text(body, status);
  };
  Get(path, answer);
  Post(path, answer);
}

void LoopbackHttpServer::SetDelay(std::chrono::milliseconds delay) {
  player::MutexLock lock(_state->mutex);
  _state->delay = delay;
}

void LoopbackHttpServer::SetHang(bool hang) {
  {
    player::MutexLock lock(_state->mutex);
    _state->hang = hang;
  }
  _state->changed.notify_all();
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  player::MutexLock lock(_state->mutex);
  return _state->requests;
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  // One deadline covers all wakes, so notices of other changes do not extend the limit. The count
  // is compared once more after a timeout, so a request that arrived at the last moment still
  // counts.
  const auto until = std::chrono::steady_clock::now() + limit;
  player::UniqueLock lock(_state->mutex);
  while (_state->requests.size() < count)
    if (lock.WaitUntil(_state->changed, until) == std::cv_status::timeout) break;
  return _state->requests.size() >= count;
}

// Sets stopping and wakes the waiters before stopping the server, because joining its thread also
// waits for requests in progress, which may be hanging, delayed or paused. The first call claims
// the work through stopped; a second returns at once, even if the first is still joining.
void LoopbackHttpServer::Stop() {
  {
    player::MutexLock lock(_state->mutex);
    if (_state->stopped) return;
    _state->stopped = true;
    _state->stopping = true;
  }
  _state->changed.notify_all();
  _state->server->stop();
  if (_state->thread.joinable()) _state->thread.join();
}

}  // namespace testsupport
