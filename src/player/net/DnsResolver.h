#pragma once
// The platform's asynchronous name resolver: every address (IPv6 and IPv4) of a host, looked up
// on a thread of the resolver's own, with the answer handed to the main thread.
//
// A lookup is started on the main thread of Engine::Current() and its completion runs there, in a
// later frame, once, unless the lookup was abandoned first or the engine has ended. Abandoning
// never waits: the query goes on quietly on the resolver's thread until it ends and nothing is
// reported. An address literal ("127.0.0.1", "::1") answers itself without a query.
//
// The servers asked are a setting (SetServers): "HOST:PORT" entries, IPv6 hosts in brackets;
// without any, the system's resolver configuration. Tests point it at a loopback responder and
// never use the machine's DNS. SetServers may be called from any thread and applies to lookups
// started afterwards.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {

struct DnsAnswer {
  // The lookup ended with an answer from the name system; the host may still have no address
  // (an empty answer). False for unknown hosts, failed or timed-out queries.
  bool ok = false;
  std::vector<std::string> addresses;  // text forms, in the resolver's order
  std::string error;                   // why it failed, when !ok
};

class DnsLookup {
 public:
  // Main thread. Drops the completion, if it has not run yet; never blocks.
  void Abandon() { _abandoned.store(true); }
  bool IsAbandoned() const { return _abandoned.load(); }
  // The completion has run.
  bool IsCompleted() const { return _completed.load(); }

 private:
  friend class DnsResolver;
  std::atomic<bool> _abandoned{false};
  std::atomic<bool> _completed{false};
};

class DnsResolver {
 public:
  using Callback = std::function<void(const DnsAnswer&)>;

  DnsResolver();
  // Ends the queries still open (nothing is reported for them) and joins the thread.
  ~DnsResolver();
  DnsResolver(const DnsResolver&) = delete;
  DnsResolver& operator=(const DnsResolver&) = delete;

  // The process's resolver, made on first use.
  static DnsResolver& Shared();

  // "HOST:PORT" entries to ask, in order; empty for the system's configuration.
  void SetServers(std::vector<std::string> servers);

  // Main thread of Engine::Current(). `onDone` runs on that thread once the lookup has ended.
  std::shared_ptr<DnsLookup> LookUp(const std::string& host, Callback onDone);

  // Queries handed to the resolver's thread and not yet ended (abandoned ones too). Any thread.
  int OpenQueries() const;

  struct Core;

 private:
  std::shared_ptr<Core> _core;
};

}  // namespace player
