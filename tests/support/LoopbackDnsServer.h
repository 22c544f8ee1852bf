#pragma once
// A real DNS responder over UDP on 127.0.0.1 and a free port, for tests of name resolution that
// must never ask the machine's DNS. Each name it knows answers in one way: with addresses (A
// queries get the IPv4 ones, AAAA the IPv6 ones), with an empty answer, or not at all (silence);
// every other name is NXDOMAIN. Answers can be held back and released later, for late answers.
// It records the names and types it was asked. Thread-safe; the destructor stops it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct DnsQuestion {
  std::string name;
  std::uint16_t type = 0;  // 1 A, 28 AAAA
};

class LoopbackDnsServer {
 public:
  LoopbackDnsServer();
  ~LoopbackDnsServer();
  LoopbackDnsServer(const LoopbackDnsServer&) = delete;
  LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

  int Port() const;
  // "127.0.0.1:PORT", the form the resolver's server setting takes.
  std::string Address() const;

  // Answers `name` with these addresses (IPv4 and IPv6 texts).
  void AddHost(const std::string& name, std::vector<std::string> addresses);
  // Answers `name` without any record.
  void AddEmpty(const std::string& name);
  // Never answers `name`.
  void AddSilent(const std::string& name);
  // While held, queries are recorded and their answers kept back until Release (or the end).
  void Hold();
  void Release();

  std::vector<DnsQuestion> Questions() const;
  // Whether `name` was asked (any type).
  bool WasAsked(const std::string& name) const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace testsupport
