// The dev server: one HTTP(S) listener per listen address, all serving the same SSO endpoints,
// reports, CDN tree and admin endpoint, with the fault switches applied. Owns its listeners and
// their threads. Construct, Start, then Stop (or destroy) from one controlling thread; Listeners,
// CdnUrls, Faults and ApplyFaults may be called from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CdnFiles.h"
#include "CertificateStore.h"
#include "DevServerOptions.h"
#include "FaultSwitches.h"
#include "ReportLog.h"
#include "player/Mutex.h"

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace hybrid_devserver {

class DevServer {
 public:
  // Receives every log line (one per request, plus start-up and fault changes); called from
  // listener threads, one call at a time.
  using LogSink = std::function<void(const std::string&)>;

  struct ListenerStatus {
    std::string address;   // "host:port", with the bound port once bound
    std::string base_url;  // "https://host:port/"
    bool running = false;
    std::string error;  // why the last bind failed, if it did
  };

  // Prepares the state folder (certificates unless http), the reports file and the CDN root.
  // Throws std::runtime_error when one of them cannot be set up.
  DevServer(DevServerOptions options, LogSink log);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds every listen address that is not refused and logs one line per listening URL and per
  // advertised CDN root. Throws std::runtime_error (after stopping what it started) when an
  // address cannot be bound.
  void Start();
  // Stops all listeners and waits for their threads; also cuts short any SSO delay. Idempotent.
  void Stop();

  std::vector<ListenerStatus> Listeners() const;
  // bd_url_list: the configured CDN roots, or <listener>/cdn of the first two listeners (the
  // launcher appends "/android" to every root it is given).
  std::vector<std::string> CdnUrls() const;
  FaultSettings Faults() const { return _faults.Settings(); }
  // Applies a fault patch as POST /admin/faults does and returns the admin answer. Throws
  // std::invalid_argument on a bad patch (nothing changes then).
  nlohmann::json ApplyFaults(const nlohmann::json& patch);

  // SSO answers being held back by sso_delay_ms right now.
  int HeldSsoAnswers() const;

  std::filesystem::path CaCertPath() const { return _certificates.CaCertPath(); }
  std::filesystem::path ReportsPath() const { return _reports->Path(); }

 private:
  struct Listener;

  void Log(const std::string& line) EXCLUDES(_logMutex);
  std::string Scheme() const { return _options.http ? "http" : "https"; }
  std::unique_ptr<httplib::Server> MakeServer(const Listener& listener);
  void StartListener(Listener& listener) REQUIRES(_listenerMutex);
  // The thread is joined later (ReapRetired, Stop).
  void StopListener(Listener& listener) REQUIRES(_listenerMutex);
  void ReapRetired(bool all) REQUIRES(_listenerMutex);
  bool Refused(const Listener& listener, const FaultSettings& settings) const;
  nlohmann::json AdminState() const;

  // Request handling. ReadBody reads a POST body of at most max_body bytes; on failure it has
  // set the error answer (413 or 400) and returns false.
  bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, std::string& body,
                httplib::Response& response);
  bool InjectError(httplib::Response& response);
  void HoldSsoAnswer();
  void HandleProbe(const httplib::Request& request, httplib::Response& response);
  void HandleSsoQuery(const httplib::Request& request, httplib::Response& response);
  void HandleReport(const httplib::Request& request, const std::string& body, httplib::Response& response);
  void HandleReports(httplib::Response& response);
  void HandleCdn(const httplib::Request& request, httplib::Response& response);
  void HandleAdmin(const httplib::Request& request, const std::string& body, httplib::Response& response);

  DevServerOptions _options;
  player::Mutex _logMutex;
  LogSink _log GUARDED_BY(_logMutex);
  CertificateStore _certificates;
  X509Ptr _serverCert;
  EvpPkeyPtr _serverKey;
  std::unique_ptr<ReportLog> _reports;
  std::optional<CdnFiles> _cdn;
  FaultSwitches _faults;

  // Guards the listener lists and, through them, each listener's fields.
  mutable player::Mutex _listenerMutex;
  std::vector<std::unique_ptr<Listener>> _listeners GUARDED_BY(_listenerMutex);
  // Stopped, thread not yet joined.
  std::vector<std::unique_ptr<Listener>> _retired GUARDED_BY(_listenerMutex);
  bool _started GUARDED_BY(_listenerMutex) = false;  // before Start, fault changes bind nothing
  bool _stopping GUARDED_BY(_listenerMutex) = false;

  // Guards the SSO hold: stop request, count of held answers; signalled on stop and on every
  // change of the switches.
  mutable player::Mutex _stopMutex;
  std::condition_variable _stopSignal;
  bool _stopRequested GUARDED_BY(_stopMutex) = false;
  int _heldSsoAnswers GUARDED_BY(_stopMutex) = 0;
};

}  // namespace hybrid_devserver
