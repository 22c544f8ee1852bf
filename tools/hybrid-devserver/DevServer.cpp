/*
 * Runs the dev server's listeners, HTTP or HTTPS, which answer the SSO endpoints, serve CDN files
 * and let a client switch faults on and off at /admin/faults. The constructor checks the options
 * and prepares certificates and the report log; Start then binds the listeners that are not
 * refused, and requests run on each listener's connection threads. Handlers consult the shared
 * fault switches before giving their normal answer, and ApplyFaults also stops or restarts
 * listeners while the server runs. _listenerMutex guards the listeners and the retired list,
 * _stopMutex the held SSO answers, _logMutex the log sink. A stopped listener is first retired and
 * its thread joined later, because a request may be stopping the very listener that serves it.
 */
#include "DevServer.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "CdnRange.h"
#include "ConnectionThreads.h"
#include "FormText.h"
#include "JsonNesting.h"
#include "player/FileSystem.h"

namespace hybrid_devserver {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Threads of one listener at most: one per connection being served (ConnectionThreads.h).
constexpr std::size_t kMaxConnectionThreads = 1024;
// How long a connection may keep a thread waiting for the next bytes of its request.
constexpr time_t kReadTimeoutSeconds = 5;
// Counts only the bytes thrown away from an oversized body, not the bytes kept before the limit
// was hit.
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;

// Compact output. Invalid UTF-8 in a string is replaced instead of making dump() throw, so
// client-supplied text cannot turn an answer into an exception.
std::string Dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The answer members every SSO endpoint starts with.
nlohmann::ordered_json SsoSuccess() {
  return {{"action", 0}, {"succ", true}, {"err", 0}, {"err_t", 0}};
}

void SetError(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(Dump({{"error", message}}), kJson);
}

// The request target for the log: the au_k value masked, control characters escaped.
std::string LoggedTarget(const std::string& target) {
  // Only the part after the question mark goes through the masking; the path and the mark itself
  // are kept as they are. A target without a query has nothing to mask.
  const auto mark = target.find('?');
  if (mark == std::string::npos) return OneLine(target);
  return OneLine(target.substr(0, mark + 1) +
                 MaskSecretFields(std::string_view(target).substr(mark + 1), "au_k"));
}

}  // namespace

// One listen address. The slot stays in _listeners for the life of the DevServer; stopping moves
// server, thread and done into a retired Listener, so the same slot can be started again. The
// thread must be joined before a Listener is destroyed, as destroying a joinable std::thread ends
// the process.
struct DevServer::Listener {
  std::string host;
  int configured_port = 0;
  int port = 0;  // the bound port; 0 until the first bind
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Set by the listener's thread as its last step. It is shared so that the thread and whichever
  // Listener currently owns the thread see the same flag.
  std::shared_ptr<std::atomic<bool>> done;
  bool running = false;
  std::string error;

  int Port() const { return port != 0 ? port : configured_port; }
  std::string Address() const { return host + ":" + std::to_string(Port()); }
};

DevServer::DevServer(DevServerOptions options, LogSink log)
    : _options(std::move(options)),
      _log(std::move(log)),
      _certificates(_options.state_dir, [this](const std::string& line) { Log(line); }),
      _faults(_options.faults) {
  // Calling an empty std::function throws, and making the certificates below may already log, so
  // the sink is filled in first.
  if (!_log) _log = [](const std::string&) {};
  for (const auto& address : _options.listen) {
    auto listener = std::make_unique<Listener>();
    listener->host = address.host;
    listener->configured_port = address.port;
    _listeners.push_back(std::move(listener));
  }
  // Nothing is bound yet, so an entry has to equal host and configured port exactly; for a
  // listener configured with port 0 that means an entry ending in :0.
  for (const auto& entry : _options.faults.refuse) {
    const bool known = std::any_of(_listeners.begin(), _listeners.end(),
                                   [&](const auto& listener) { return listener->Address() == entry; });
    if (!known) throw std::runtime_error("--refuse " + entry + ": not one of the listen addresses");
  }

  // Only a folder made here is given mode 0700; an existing one keeps its mode. When exists()
  // fails it returns false, so the attempt to make the folder then reports the trouble.
  std::error_code error;
  if (!std::filesystem::exists(_options.state_dir, error)) {
    if (const player::FileResult made =
            player::FileSystem::Current().MakeFolders(_options.state_dir.string());
        !made)
      throw std::runtime_error("state folder: " + made.Error());
    ::chmod(_options.state_dir.c_str(), 0700);
  }
  // The listen hosts are passed on so that the certificate covers them too. Certificate and key
  // are loaded once and used for every listener, including those restarted later.
  if (!_options.http) {
    std::vector<std::string> hosts;
    for (const auto& address : _options.listen) hosts.push_back(address.host);
    _certificates.EnsureServer(hosts);
    _serverCert = _certificates.LoadServerCert();
    _serverKey = _certificates.LoadServerKey();
  }
  _reports = std::make_unique<ReportLog>(_options.state_dir / "reports.jsonl");
  if (_options.cdn_root) _cdn.emplace(*_options.cdn_root);
}

// Stop may have run already; a second call finds no running listener and nothing retired.
DevServer::~DevServer() {
  Stop();
}

// Lines come from many connection threads, and the lock lets one at a time into the sink.
// ApplyFaults logs while it holds _listenerMutex, so a sink must not call back into functions that
// take that lock, such as Listeners().
void DevServer::Log(const std::string& line) {
  player::MutexLock lock(_logMutex);
  _log(line);
}

// Builds a server with its routes but does not bind it. The routes capture this, so the server's
// threads have to be joined before the DevServer goes away; Stop does that.
std::unique_ptr<httplib::Server> DevServer::MakeServer(const Listener& listener) {
  std::unique_ptr<httplib::Server> server;
  if (_options.http) {
    server = std::make_unique<httplib::Server>();
  } else {
    X509* cert = _serverCert.get();
    EVP_PKEY* key = _serverKey.get();
    // The steps run in order and the first failure makes the callback return false, which shows up
    // as is_valid() being false below. The last step checks that the key belongs to the
    // certificate.
    server = std::make_unique<httplib::SSLServer>([cert, key](SSL_CTX& context) {
      return SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1 &&
             SSL_CTX_use_certificate(&context, cert) == 1 && SSL_CTX_use_PrivateKey(&context, key) == 1 &&
             SSL_CTX_check_private_key(&context) == 1;
    });
  }
  if (!server->is_valid()) throw std::runtime_error("cannot set up TLS for " + listener.Address());

  // The library takes ownership of the returned queue. Each listener gets its own, so the thread
  // limit applies per listener and a crowded one does not use up the threads of another.
  server->new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
  server->set_payload_max_length(_options.max_body);
  server->set_keep_alive_timeout(1);  // a stopped listener waits this long for idle connections
  server->set_read_timeout(kReadTimeoutSeconds);
  server->set_write_timeout(10);
  // Headers and a small body go out at once instead of waiting for the client's delayed
  // acknowledgement (about 40 ms per answer otherwise).
  server->set_tcp_nodelay(true);

  // POST routes read their bodies themselves: a POST without Content-Length has an empty body,
  // where the library would wait for the connection to close.
  server->Post(R"((.*)/api2/ssoGetIp)", [this](const httplib::Request& request, httplib::Response& response,
                                               const httplib::ContentReader& reader) {
    // When ReadBody returns false it has already written the error answer, so the handler is
    // skipped. The probe reads its body but makes no use of it.
    std::string body;
    if (ReadBody(request, reader, body, response)) HandleProbe(request, response);
  });
  // The leading group accepts any prefix, so both /api2/ssoGetCBundleUrl and
  // /x/api2/ssoGetCBundleUrl arrive here.
  server->Get(R"((.*)/api2/ssoGetCBundleUrl)",
              [this](const httplib::Request& request, httplib::Response& response) {
                HandleSsoQuery(request, response);
              });
  server->Post(R"((.*)/api2/ssoCBundleError)",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) {
                 std::string body;
                 if (ReadBody(request, reader, body, response)) HandleReport(request, body, response);
               });
  server->Get(R"(/reports|(.*)/api2/reports)",
              [this](const httplib::Request&, httplib::Response& response) { HandleReports(response); });
  // HandleCdn takes the captured group as the file path, so the pattern must keep it as group 1.
  server->Get(R"(/cdn/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
    HandleCdn(request, response);
  });
  server->Get("/admin/faults", [this](const httplib::Request& request, httplib::Response& response) {
    HandleAdmin(request, std::string(), response);
  });
  server->Post("/admin/faults", [this](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& reader) {
    std::string body;
    if (ReadBody(request, reader, body, response)) HandleAdmin(request, body, response);
  });

  // Catches what a handler lets through. The exception's text goes to the log only; the client
  // gets a fixed message.
  server->set_exception_handler(
      [this](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string what = "unknown error";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& caught) {
          what = caught.what();
        } catch (...) {
          // Not a std::exception: logged as "unknown error".
        }
        Log("error: " + OneLine(what));
        SetError(response, 500, "internal error");
      });
  server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    const std::string range = request.get_header_value("Range");
    Log(request.remote_addr + " > " + request.local_addr + ":" + std::to_string(request.local_port) + " " +
        OneLine(request.method) + " " + LoggedTarget(request.target) + " " + std::to_string(response.status) +
        (range.empty() ? "" : " range " + OneLine(range)));
  });
  return server;
}

// The caller must hold _listenerMutex. Throws when TLS cannot be set up or the address cannot be
// bound, and the slot then stays not running. Finished threads of earlier stops are collected
// first, without waiting for busy ones.
void DevServer::StartListener(Listener& listener) {
  ReapRetired(false);
  auto server = MakeServer(listener);
  int port = listener.Port();
  bool bound = false;
  // The system chooses the port only on the first start; later starts find the recorded one in
  // Port() and bind it again, so the address clients know stays valid.
  if (port == 0) {
    port = server->bind_to_any_port(listener.host);
    bound = port > 0;
  } else {
    bound = server->bind_to_port(listener.host, port);
  }
  if (!bound) {
    listener.error = "cannot listen on " + listener.Address();
    throw std::runtime_error(listener.error);
  }
  listener.port = port;
  // The flag also ends the wait below if the accept loop returns before is_running() was ever seen
  // to be true.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Moving the unique_ptr into the slot, and later into a retired one, does not move the server
  // object, so the thread's raw pointer stays valid until the thread is joined.
  httplib::Server* raw = server.get();
  listener.thread = std::thread([raw, done] {
    raw->listen_after_bind();
    done->store(true);
  });
  // stop() only works once the accept loop runs, so wait for it before handing the listener out.
  while (!raw->is_running() && !done->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  listener.server = std::move(server);
  listener.done = std::move(done);
  listener.running = true;
  listener.error.clear();
}

// The caller must hold _listenerMutex. Does nothing for a listener that is not running, so Start's
// failure path and Stop can call it on every slot.
void DevServer::StopListener(Listener& listener) {
  if (!listener.running) return;
  // stop() closes the listening socket at once, so new connections are refused from here on.
  // Joining waits for requests in flight, possibly the admin request that called us, so the
  // thread is joined later.
  listener.server->stop();
  // Host and ports stay behind in the slot, so its address can still be reported and bound again.
  auto retired = std::make_unique<Listener>();
  retired->server = std::move(listener.server);
  retired->thread = std::move(listener.thread);
  retired->done = std::move(listener.done);
  _retired.push_back(std::move(retired));
  listener.running = false;
}

// With all false, joins only threads whose accept loop has ended and so does not wait for requests
// in flight; with all true, waits for every one. The caller holds _listenerMutex.
void DevServer::ReapRetired(bool all) {
  for (auto it = _retired.begin(); it != _retired.end();) {
    if (all || (*it)->done->load()) {
      (*it)->thread.join();
      // Erasing destroys the server too, which is allowed only now that its thread has been
      // joined.
      it = _retired.erase(it);
    } else {
      ++it;
    }
  }
}

bool DevServer::Refused(const Listener& listener, const FaultSettings& settings) const {
  const std::string configured = listener.host + ":" + std::to_string(listener.configured_port);
  return std::any_of(settings.refuse.begin(), settings.refuse.end(), [&](const std::string& entry) {
    return entry == listener.Address() || entry == configured;
  });
}

// Either every listener that is not refused runs, or those already started are stopped and joined
// and the exception goes on to the caller.
void DevServer::Start() {
  {
    player::MutexLock lock(_listenerMutex);
    // Until this is set, ApplyFaults changes the switches but starts no listener.
    _started = true;
    const FaultSettings settings = _faults.Settings();
    try {
      for (auto& listener : _listeners)
        if (!Refused(*listener, settings)) StartListener(*listener);
    } catch (...) {
      for (auto& listener : _listeners) StopListener(*listener);
      ReapRetired(true);
      throw;
    }
  }
  // Listeners() and CdnUrls() take _listenerMutex themselves, so the block above has to release it
  // first.
  for (const auto& status : Listeners()) {
    if (status.running)
      Log("listening " + status.base_url + " (SSO base " + status.base_url + "api2/)");
    else
      Log("refused " + status.address + " (not bound)");
  }
  for (const auto& url : CdnUrls()) Log("CDN root " + url);
  if (!_cdn) Log("no CDN folder given (--cdn-root): /cdn/ answers 404");
  if (!_options.http) Log("CA certificate " + CaCertPath().string());
  Log("reports " + ReportsPath().string());
}

// The order matters. Held SSO answers are released first, so that joining does not wait out their
// delay. Then _stopping keeps ApplyFaults from starting a listener again while the sockets close.
void DevServer::Stop() {
  {
    player::MutexLock lock(_stopMutex);
    _stopRequested = true;
  }
  _stopSignal.notify_all();
  std::vector<std::unique_ptr<Listener>> retired;
  {
    player::MutexLock lock(_listenerMutex);
    _stopping = true;
    for (auto& listener : _listeners) StopListener(*listener);
    // The threads are taken out under the lock but joined after it is released: a request in
    // flight may itself need _listenerMutex, for example in CdnUrls, and could otherwise never
    // finish.
    retired = std::move(_retired);
    _retired.clear();
  }
  for (auto& listener : retired) listener->thread.join();
}

std::vector<DevServer::ListenerStatus> DevServer::Listeners() const {
  player::MutexLock lock(_listenerMutex);
  std::vector<ListenerStatus> out;
  for (const auto& listener : _listeners)
    out.push_back({listener->Address(), Scheme() + "://" + listener->Address() + "/", listener->running,
                   listener->error});
  return out;
}

// Configured URLs win outright. Without them, and with a CDN folder, the list is built from the
// first two listeners whose port is known; without a folder it is empty.
std::vector<std::string> DevServer::CdnUrls() const {
  if (!_options.cdn_url.empty()) return _options.cdn_url;
  std::vector<std::string> urls;
  if (!_cdn) return urls;
  player::MutexLock lock(_listenerMutex);
  for (const auto& listener : _listeners) {
    if (urls.size() == 2) break;
    // Only the port is checked, not whether the listener runs, so a refused listener with a fixed
    // port is still listed. Port 0 means it was never bound and has no usable URL.
    if (listener->Port() != 0) urls.push_back(Scheme() + "://" + listener->Address() + "/cdn");
  }
  return urls;
}

// Must be called without _listenerMutex or _stopMutex held, as the calls below take them. They are
// taken one after the other, so the parts may stem from slightly different moments.
nlohmann::json DevServer::AdminState() const {
  nlohmann::json listeners = nlohmann::json::array();
  for (const auto& status : Listeners()) {
    nlohmann::json item = {
        {"address", status.address}, {"url", status.base_url}, {"running", status.running}};
    if (!status.error.empty()) item["error"] = status.error;
    listeners.push_back(std::move(item));
  }
  return {{"faults", FaultSettingsToJson(_faults.Settings())},
          {"listeners", std::move(listeners)},
          {"held_sso_answers", HeldSsoAnswers()}};
}

// Checks the patch, then brings the listeners in line with the new switches and wakes the held SSO
// answers. An unknown refuse entry throws std::invalid_argument before any listener is touched; a
// listener that cannot start is recorded in its error and does not throw.
nlohmann::json DevServer::ApplyFaults(const nlohmann::json& patch) {
  {
    player::MutexLock lock(_listenerMutex);
    // The check runs inside Update, on this thread, while the lock is held.
    std::vector<const Listener*> listeners;
    for (const auto& listener : _listeners) listeners.push_back(listener.get());
    const FaultSettings settings = _faults.Update(patch, [this, &listeners](const FaultSettings& next) {
      // Each entry is tested in settings of its own, so an unknown one is found even when it
      // stands next to a valid one.
      for (const auto& entry : next.refuse) {
        FaultSettings only;
        only.refuse = {entry};
        const bool known = std::any_of(listeners.begin(), listeners.end(),
                                       [&](const auto& listener) { return Refused(*listener, only); });
        if (!known) throw std::invalid_argument("refuse: " + entry + " is not one of the listen addresses");
      }
    });
    for (auto& listener : _listeners) {
      // Only a difference between wanted and actual state leads to action; a listener that already
      // fits keeps its connections.
      const bool refuse = Refused(*listener, settings);
      if (refuse && listener->running) {
        StopListener(*listener);
      } else if (!refuse && !listener->running && _started && !_stopping) {
        // Caught per listener, so that one address that cannot be bound does not keep the
        // remaining ones from being handled. The error reaches the client through AdminState.
        try {
          StartListener(*listener);
        } catch (const std::exception& error) {
          listener->error = error.what();
          Log("error: " + listener->error);
        }
      }
    }
    Log("faults now " + FaultSettingsToJson(settings).dump());
  }
  {
    // HoldSsoAnswer reads the delay and begins to wait under this mutex. Once it has been taken
    // here, a held answer is either already waiting and gets the notification, or will read the
    // new delay.
    player::MutexLock lock(_stopMutex);  // so that no held answer misses the change
  }
  _stopSignal.notify_all();
  return AdminState();
}

// When this returns true the error answer is already written and the caller must return without
// adding its own.
bool DevServer::InjectError(httplib::Response& response) {
  if (!_faults.TakeInjectedError()) return false;
  SetError(response, _faults.ErrorStatus(), "injected fault");
  return true;
}

void DevServer::HoldSsoAnswer() {
  // The delay is read again whenever the switches change, so lowering it releases answers that
  // are already being held.
  const auto start = std::chrono::steady_clock::now();
  player::UniqueLock lock(_stopMutex);
  ++_heldSsoAnswers;
  // The end is always counted from the arrival. If the delay drops from 5000 to 500 ms after an
  // answer was held for 1000 ms, the wake-up finds the new end in the past and lets it go; a
  // raised delay extends the wait. With delay 0 the first check leaves at once. Waking early is
  // harmless, as the loop checks again.
  while (!_stopRequested) {
    const auto until = start + std::chrono::milliseconds(_faults.SsoDelayMs());
    if (std::chrono::steady_clock::now() >= until) break;
    lock.WaitUntil(_stopSignal, until);
  }
  --_heldSsoAnswers;
}

int DevServer::HeldSsoAnswers() const {
  player::MutexLock lock(_stopMutex);
  return _heldSsoAnswers;
}

// The hold comes before the injected error, so a delayed server delays its failures as well.
void DevServer::HandleProbe(const httplib::Request& request, httplib::Response& response) {
  HoldSsoAnswer();
  if (InjectError(response)) return;
  auto answer = SsoSuccess();
  answer["ip"] = request.remote_addr;
  response.set_content(Dump(answer), kJson);
}

void DevServer::HandleSsoQuery(const httplib::Request&, httplib::Response& response) {
  // The query itself reaches the log through the access line (au_k masked there).
  HoldSsoAnswer();
  if (InjectError(response)) return;
  auto answer = SsoSuccess();
  // Asked for on each query, so a port chosen at bind time is included; with no CDN root the list
  // is empty.
  answer["bd_url_list"] = CdnUrls();
  answer["l_bg"] = _options.l_bg;
  response.set_content(Dump(answer), kJson);
}

// Returns true with the whole body, or false with a 413 or 400 already in the response; body may
// then hold a partial text and must not be used.
bool DevServer::ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
                         std::string& body, httplib::Response& response) {
  if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding")) return true;
  const std::size_t limit = _options.max_body;
  // A chunked body over the limit is read on and dropped (up to kDrainLimit) so that the 413
  // reaches the client and the connection stays in step; the library has already skipped a
  // body whose Content-Length is over the limit.
  bool tooLarge = false;
  std::size_t dropped = 0;
  const bool read = reader([&](const char* data, std::size_t length) {
    // body never grows past limit, so the subtraction cannot wrap. With limit 10 and 8 bytes kept,
    // a piece of 3 does not fit in the remaining 2 and sets tooLarge. From then on even a piece
    // that would fit is dropped, so the kept text has no gap.
    if (!tooLarge && length <= limit - body.size()) {
      body.append(data, length);
      return true;
    }
    tooLarge = true;
    dropped += length;
    return dropped <= kDrainLimit;
  });
  if (read && !tooLarge) return true;
  // The reader can also fail without having delivered a piece that was too large; the declared
  // length then tells an oversized body (413) from a broken one (400).
  tooLarge = tooLarge || request.get_header_value<std::uint64_t>("Content-Length") > limit;
  SetError(response, tooLarge ? 413 : 400, tooLarge ? "request body too large" : "bad request body");
  return false;
}

void DevServer::HandleReport(const httplib::Request& request, const std::string& body,
                             httplib::Response& response) {
  HoldSsoAnswer();
  if (InjectError(response)) return;
  if (request.is_multipart_form_data()) {
    SetError(response, 415, "reports are URL-encoded forms");
    return;
  }
  const std::vector<FormField> form = ParseForm(body);
  // The depth is checked before the form goes to MakeRecord, so an overly nested value is turned
  // away with nothing stored.
  for (const auto& [name, value] : form) {
    if (name == "e_t" && JsonNestingDepth(value) > kMaxJsonDepth) {
      SetError(response, 400, "e_t nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      return;
    }
  }
  try {
    // Success is answered only after Append has returned. A std::runtime_error becomes a 500 here;
    // other exceptions end up in the server's exception handler.
    _reports->Append(ReportLog::MakeRecord(form, request.remote_addr));
  } catch (const std::runtime_error& error) {
    Log("error: " + OneLine(error.what()));
    SetError(response, 500, "cannot store the report");
    return;
  }
  response.set_content(Dump(SsoSuccess()), kJson);
}

void DevServer::HandleReports(httplib::Response& response) {
  response.set_content(Dump(_reports->ReadAll()), kJson);
}

void DevServer::HandleCdn(const httplib::Request& request, httplib::Response& response) {
  const std::string requested = request.matches[1];
  std::string relPath;
  // Unsafe paths are refused before any fault applies, so a fault never hides the refusal.
  if (!CdnFiles::NormalisePath(requested, relPath)) return SetError(response, 403, "forbidden path");
  // Built from the address and port the connection came in on, so a fault can be tied to one CDN
  // root while another listener serves the same file.
  const std::string url =
      Scheme() + "://" + request.local_addr + ":" + std::to_string(request.local_port) + request.path;
  if (_faults.IsCdnDown(relPath, url)) return SetError(response, 503, "CDN root down (fault switch)");
  if (InjectError(response)) return;
  if (!_cdn) return SetError(response, 404, "no CDN folder");

  CdnFiles::Result found = _cdn->Open(requested);
  if (found.outcome == CdnFiles::Outcome::Refused) return SetError(response, 403, "forbidden path");
  if (found.outcome == CdnFiles::Outcome::Missing) return SetError(response, 404, "not found");
  const std::string etag = CdnETag(found.size, found.modifiedNanoseconds);
  response.set_header("ETag", etag);
  response.set_header("Accept-Ranges", "bytes");
  // The ranges are answered here, not by the HTTP library: it is told of none. The request object
  // is the library's own, not a constant, so changing it is well defined.
  const CdnRange range = CdnRange::For(request.get_header_value("Range"),
                                       request.get_header_value("If-Range"), etag, found.size);
  // With ranges left in the request, the library would apply them again to a body that is already
  // cut to the range.
  const_cast<httplib::Request&>(request).ranges.clear();
  if (range.kind == CdnRange::Kind::Unsatisfiable) {
    response.set_header("Content-Range", range.ContentRange(found.size));
    return SetError(response, 416, "range not satisfiable");
  }
  // An empty file has no byte to read or corrupt, so it skips the content provider.
  if (found.size == 0) return response.set_content(std::string(), "application/octet-stream");

  std::uint64_t start = 0;
  std::uint64_t length = found.size;
  // Both ends are inclusive: first 200 and last 299 give start 200 and length 100.
  if (range.kind == CdnRange::Kind::Part) {
    response.status = 206;
    response.set_header("Content-Range", range.ContentRange(found.size));
    start = range.first;
    length = range.last - range.first + 1;
  }
  // Worked out for the whole file rather than the requested range, so ranged and full downloads
  // are checked against the same file offset.
  const auto corrupt = _faults.CorruptOffset(found.relPath, found.size);
  const std::uint64_t rate = _faults.CdnRate();
  // The provider runs after this handler has returned, so it shares ownership of the open file.
  // The rate was also read beforehand: a change affects later requests, not this download.
  auto file = std::make_shared<FileHandle>(std::move(found.file));
  response.set_content_provider(
      length, "application/octet-stream",
      [file, corrupt, start, rate](std::size_t offset, std::size_t count, httplib::DataSink& sink) {
        std::array<char, 64 * 1024> buffer;
        // A slow network sends small pieces, each after its share of a second.
        std::size_t piece = std::min(count, buffer.size());
        // About a tenth of a second's worth, but at least 1024 bytes. Rate 100000 gives pieces of
        // 10000 bytes, each followed by a 0.1 s sleep; rate 5000 would give 500 and is raised to
        // 1024, with a sleep of about 0.2 s.
        if (rate > 0) piece = std::min<std::size_t>(piece, std::max<std::uint64_t>(rate / 10, 1024));
        // offset counts from the start of the answer body, so the range's start is added to get
        // the place in the file. A short read is fine: the library calls again with the next
        // offset until length bytes are sent.
        const std::uint64_t at = start + offset;
        const ssize_t got = ::pread(file->Get(), buffer.data(), piece, static_cast<off_t>(at));
        if (got <= 0) return false;  // the file shrank or failed: cut the connection
        const auto read = static_cast<std::size_t>(got);
        // The offset is translated into this buffer: with at 200, 100 bytes read and corrupt
        // offset 250, buffer[50] has all its bits inverted. Pieces that do not contain the offset
        // go out unchanged.
        if (corrupt && *corrupt >= at && *corrupt < at + read)
          buffer[*corrupt - at] = static_cast<char>(buffer[*corrupt - at] ^ 0xFF);
        if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(read * 1000000 / rate));
        return sink.write(buffer.data(), read);
      });
}

void DevServer::HandleAdmin(const httplib::Request& request, const std::string& body,
                            httplib::Response& response) {
  if (request.method == "POST") {
    // Measured on the raw text, before the parser builds a value from it.
    if (JsonNestingDepth(body) > kMaxJsonDepth)
      return SetError(response, 400,
                      "the body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    // With exceptions turned off, malformed JSON yields a discarded value instead of throwing.
    const auto patch = nlohmann::json::parse(body, nullptr, false);
    if (patch.is_discarded()) return SetError(response, 400, "the body must be a JSON object");
    try {
      // The answer shows the state after the change. An std::invalid_argument from a rejected
      // patch becomes a 400 with its message, so the client learns which entry was wrong.
      response.set_content(ApplyFaults(patch).dump(), kJson);
    } catch (const std::invalid_argument& error) {
      SetError(response, 400, error.what());
    }
    return;
  }
  response.set_content(AdminState().dump(), kJson);
}

}  // namespace hybrid_devserver
