/*
 * Answers DNS queries on a loopback UDP socket from a table of names that the test fills. One
 * thread runs Loop, which receives a packet, lets Answer record the question and build the reply,
 * then sends it or, while holding, queues it for Release. The table, the question log, the hold
 * flag and the queue share one mutex, since test threads use them while the loop runs. Lookups
 * ignore letter case because names are lowered both when added and when asked.
 */
#include "support/LoopbackDnsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <stdexcept>
#include <thread>

#include "player/Mutex.h"

namespace testsupport {

namespace {

enum class Kind { Addresses, Empty, Silent };

struct Entry {
  Kind kind = Kind::Addresses;
  std::vector<std::string> addresses;
};

struct Held {
  std::vector<std::uint8_t> reply;
  sockaddr_in to{};
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

}  // namespace

struct LoopbackDnsServer::State {
  mutable player::Mutex mutex;
  std::map<std::string, Entry> names GUARDED_BY(mutex);
  std::vector<DnsQuestion> questions GUARDED_BY(mutex);
  bool hold GUARDED_BY(mutex) = false;
  std::vector<Held> held GUARDED_BY(mutex);
  std::atomic<bool> stop{false};
  int socket = -1;
  int port = 0;
  std::thread thread;

  void Send(const Held& reply) const {
    ::sendto(socket, reply.reply.data(), reply.reply.size(), 0, reinterpret_cast<const sockaddr*>(&reply.to),
             sizeof reply.to);
  }

  // The reply to `query`, or none (silence, or a query it cannot read).
  bool Answer(const std::uint8_t* query, std::size_t size, std::vector<std::uint8_t>& reply) {
    // A DNS header takes 12 bytes, and the top bit of byte 2 marks a response, which gets no
    // answer.
    if (size < 12 || (query[2] & 0x80)) return false;
    std::size_t at = 12;
    std::string name;
    // Joins the length-prefixed labels with dots. The bytes 3 api 4 test 0 give "api.test", with
    // at going from 12 to 16 to 21, where the zero length ends the name. A length above 63 is no
    // plain label, so compressed names are refused.
    while (at < size && query[at] != 0) {
      const std::size_t length = query[at];
      if (length > 63 || at + 1 + length > size) return false;
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(query + at + 1), length);
      at += 1 + length;
    }
    // The closing zero, the type and the class take five bytes; a name that ran to the end of the
    // packet also fails here.
    if (at + 5 > size) return false;
    const std::size_t questionEnd = at + 5;
    const std::uint16_t type = static_cast<std::uint16_t>((query[at + 1] << 8) | query[at + 2]);
    name = Lower(name);

    Entry entry;
    bool known;
    {
      player::MutexLock lock(mutex);
      // Recorded before the kind is looked at, so a silent name still shows up among the
      // questions.
      questions.push_back({name, type});
      auto it = names.find(name);
      known = it != names.end();
      if (known) entry = it->second;
    }
    if (known && entry.kind == Kind::Silent) return false;

    std::vector<std::vector<std::uint8_t>> records;
    // Only addresses of the asked type become records, so a host with just IPv4 addresses answers
    // AAAA with success and no record, not NXDOMAIN.
    if (known && entry.kind == Kind::Addresses) {
      for (const auto& text : entry.addresses) {
        std::uint8_t bytes[16];
        if (type == 1 && inet_pton(AF_INET, text.c_str(), bytes) == 1) records.emplace_back(bytes, bytes + 4);
        if (type == 28 && inet_pton(AF_INET6, text.c_str(), bytes) == 1)
          records.emplace_back(bytes, bytes + 16);
      }
    }
    // Keeps the query's ID, by which the client matches the reply, and drops whatever followed the
    // question; the counts of the last two sections are zeroed below to agree.
    reply.assign(query, query + questionEnd);
    reply[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));  // an answer; RD copied
    reply[3] = static_cast<std::uint8_t>(0x80 | (known ? 0 : 3));    // RA; NOERROR or NXDOMAIN
    reply[4] = 0;
    reply[5] = 1;
    reply[6] = 0;
    reply[7] = static_cast<std::uint8_t>(records.size());
    for (int i = 8; i < 12; ++i) reply[static_cast<std::size_t>(i)] = 0;
    for (const auto& rdata : records) {
      // A compression pointer: the top two bits mark it, and the rest is offset 12, where that
      // name starts.
      Put16(reply, 0xC00C);  // the question's name
      Put16(reply, type);
      Put16(reply, 1);  // IN
      Put16(reply, 0);
      Put16(reply, 60);  // TTL
      Put16(reply, static_cast<unsigned>(rdata.size()));
      reply.insert(reply.end(), rdata.begin(), rdata.end());
    }
    return true;
  }

  void Loop() {
    std::uint8_t buffer[1500];
    while (!stop.load()) {
      pollfd fd{socket, POLLIN, 0};
      // Wakes every 20 ms without traffic, so the loop sees stop soon after the destructor sets
      // it.
      if (::poll(&fd, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t got =
          ::recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (got <= 0) continue;
      Held reply;
      reply.to = from;
      if (!Answer(buffer, static_cast<std::size_t>(got), reply.reply)) continue;
      {
        player::MutexLock lock(mutex);
        if (hold) {
          held.push_back(std::move(reply));
          continue;
        }
      }
      Send(reply);
    }
  }
};

LoopbackDnsServer::LoopbackDnsServer() : _state(std::make_shared<State>()) {
  _state->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (_state->socket < 0) throw std::runtime_error("DNS responder: no socket");
  // The port stays 0, which asks the system for a free one; getsockname then reads back which it
  // chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(_state->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(_state->socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(_state->socket);
    throw std::runtime_error("DNS responder: cannot bind 127.0.0.1");
  }
  _state->port = ntohs(address.sin_port);
  State* state = _state.get();
  _state->thread = std::thread([state] { state->Loop(); });
}

LoopbackDnsServer::~LoopbackDnsServer() {
  // The thread must end before the socket closes, since Loop still polls it. Replies still held
  // are dropped unsent.
  _state->stop.store(true);
  _state->thread.join();
  ::close(_state->socket);
}

int LoopbackDnsServer::Port() const {
  return _state->port;
}

std::string LoopbackDnsServer::Address() const {
  return "127.0.0.1:" + std::to_string(_state->port);
}

void LoopbackDnsServer::AddHost(const std::string& name, std::vector<std::string> addresses) {
  player::MutexLock lock(_state->mutex);
  _state->names[Lower(name)] = Entry{Kind::Addresses, std::move(addresses)};
}

void LoopbackDnsServer::AddEmpty(const std::string& name) {
  player::MutexLock lock(_state->mutex);
  _state->names[Lower(name)] = Entry{Kind::Empty, {}};
}

void LoopbackDnsServer::AddSilent(const std::string& name) {
  player::MutexLock lock(_state->mutex);
  _state->names[Lower(name)] = Entry{Kind::Silent, {}};
}

void LoopbackDnsServer::Hold() {
  player::MutexLock lock(_state->mutex);
  _state->hold = true;
}

void LoopbackDnsServer::Release() {
  std::vector<Held> replies;
  {
    // Clearing hold and taking the queue in one step keeps a new reply from landing in a queue
    // that nobody empties. The sending happens after the lock is released, so the loop thread need
    // not wait for it.
    player::MutexLock lock(_state->mutex);
    _state->hold = false;
    replies.swap(_state->held);
  }
  for (const auto& reply : replies) _state->Send(reply);
}

std::vector<DnsQuestion> LoopbackDnsServer::Questions() const {
  player::MutexLock lock(_state->mutex);
  return _state->questions;
}

bool LoopbackDnsServer::WasAsked(const std::string& name) const {
  const auto questions = Questions();
  const std::string wanted = Lower(name);
  return std::any_of(questions.begin(), questions.end(),
                     [&](const DnsQuestion& q) { return q.name == wanted; });
}

}  // namespace testsupport
