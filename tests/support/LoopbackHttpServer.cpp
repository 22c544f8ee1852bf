#include "support/LoopbackHttpServer.h"

#include <httplib.h>

#include <strings.h>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/SharedTestCa.h"

namespace testsupport {

namespace {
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
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<RecordedRequest> requests;
  std::chrono::milliseconds delay{0};
  bool hang = false;
  bool resumed = false;
  bool stopping = false;
  bool stopped = false;
};

namespace {
void Apply(LoopbackHttpServer::State* state, const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.pauseAfter > 0 && reply.pauseAfter < reply.body.size()) {
    response.set_content_provider(reply.body.size(), reply.contentType,
                                  [state, body = reply.body, pause = reply.pauseAfter](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) {
                                      sink.write(body.data(), pause);
                                      return true;
                                    }
                                    {
                                      std::unique_lock lock(state->mutex);
                                      state->changed.wait(
                                          lock, [state] { return state->resumed || state->stopping; });
                                      if (state->stopping) return false;
                                    }
                                    sink.write(body.data() + offset, body.size() - offset);
                                    return true;
                                  });
  } else if (reply.endless) {
    response.set_chunked_content_provider(reply.contentType,
                                          [state, piece = reply.body](std::size_t, httplib::DataSink& sink) {
                                            {
                                              std::lock_guard lock(state->mutex);
                                              if (state->stopping) return false;
                                            }
                                            return sink.write(piece.data(), piece.size());
                                          });
  } else if (reply.announcedLength > reply.body.size()) {
    response.set_content_provider(
        reply.announcedLength, reply.contentType,
        [body = reply.body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= body.size()) return false;  // the rest never comes: the connection closes
          sink.write(body.data() + offset, std::min(length, body.size() - offset));
          return true;
        });
  } else {
    response.set_content(reply.body, reply.contentType.c_str());
  }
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
  _port = state->server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("cannot bind a loopback port");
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
      std::unique_lock lock(state->mutex);
      state->requests.push_back(record);
      state->changed.notify_all();
      state->changed.wait(lock, [state] { return !state->hang || state->stopping; });
      if (!state->stopping && state->delay.count() > 0)
        state->changed.wait_for(lock, state->delay, [state] { return state->stopping; });
      if (state->stopping) {
        response.status = 503;
        return;
      }
    }
    Apply(state, handler(record), response);
  };
}
}  // namespace

std::string LoopbackHttpServer::BaseUrl() const {
  return std::string(_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port);
}

void LoopbackHttpServer::Get(const std::string& path, Handler handler) {
  _state->server->Get(EscapeForPattern(path), Route(_state.get(), std::move(handler)));
}

void LoopbackHttpServer::Post(const std::string& path, Handler handler) {
  _state->server->Post(EscapeForPattern(path), Route(_state.get(), std::move(handler)));
}

void LoopbackHttpServer::ResumePaused() {
  {
    std::lock_guard lock(_state->mutex);
    _state->resumed = true;
  }
  _state->changed.notify_all();
}

void LoopbackHttpServer::ServeFile(const std::string& path, std::string content, std::string contentType) {
  Get(path, [content = std::move(content), contentType = std::move(contentType)](const RecordedRequest&) {
    Reply reply;
    reply.body = content;
    reply.contentType = contentType;
    return reply;
  });
}

void LoopbackHttpServer::ServeFolder(const std::string& urlPrefix, const std::filesystem::path& folder) {
  const auto root = std::filesystem::weakly_canonical(folder);
  _state->server->Get(
      EscapeForPattern(urlPrefix) + "/(.+)",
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
  std::lock_guard lock(_state->mutex);
  _state->delay = delay;
}

void LoopbackHttpServer::SetHang(bool hang) {
  {
    std::lock_guard lock(_state->mutex);
    _state->hang = hang;
  }
  _state->changed.notify_all();
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(_state->mutex);
  return _state->requests;
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(_state->mutex);
  return _state->changed.wait_for(lock, limit, [&] { return _state->requests.size() >= count; });
}

void LoopbackHttpServer::Stop() {
  {
    std::lock_guard lock(_state->mutex);
    if (_state->stopped) return;
    _state->stopped = true;
    _state->stopping = true;
  }
  _state->changed.notify_all();
  _state->server->stop();
  if (_state->thread.joinable()) _state->thread.join();
}

}  // namespace testsupport
