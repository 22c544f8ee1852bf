/*
 * Resolves host names on one background thread and passes each answer back as a posted call.
 * LookUp wraps the request in a heap-allocated Query, queues it under the mutex and writes to a
 * pipe; Loop takes the queue, gives the queries to c-ares and polls its sockets together with that
 * pipe. c-ares ends a query through OnAnswer, which posts the result and deletes the Query.
 * SetServers travels the same way, as a list whose generation number Loop compares with the last
 * one applied. The channel needs no lock: it is made before the thread starts and destroyed after
 * the join.
 */
#include "player/net/DnsResolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/Mutex.h"

namespace player {

namespace {

// c-ares asks each server this long per try, this many tries; a silent server thus ends a query
// after a few seconds, and the callers' own time limits are the ones that count.
constexpr int kTryTimeoutMs = 2000;
constexpr int kTries = 2;

void InitialiseLibrary() {
  // The static keeps the first result, so a failed initialisation is not tried again but thrown
  // anew to every later caller.
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status != ARES_SUCCESS) throw std::runtime_error(std::string("c-ares: ") + ares_strerror(status));
}

// An address of neither family leaves the buffer zeroed and gives an empty string, which OnAnswer
// leaves out of the answer.
std::string AddressText(const ares_addrinfo_node* node) {
  char text[INET6_ADDRSTRLEN] = {};
  if (node->ai_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
    if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return {};
  } else if (node->ai_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
    if (!inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text)) return {};
  }
  return text;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ',';
    out += part;
  }
  return out;
}

}  // namespace

// The resolver's thread and its c-ares channel; the channel is touched on that thread only.
struct DnsResolver::Core {
  // A Query has one owner at a time: toStart, then Loop's local list, then c-ares as the callback
  // argument, until OnAnswer or the stop branch deletes it. The plain `core` pointer stays valid
  // because ~DnsResolver destroys the channel while it still holds the core.
  struct Query {
    std::shared_ptr<DnsLookup> lookup;
    std::string host;
    Callback onDone;
    std::weak_ptr<MainThreadContext> mainThread;
    Core* core = nullptr;
  };

  mutable Mutex mutex;
  std::vector<Query*> toStart GUARDED_BY(mutex);
  std::vector<std::string> servers GUARDED_BY(mutex);
  // Raised by each SetServers. It starts equal to appliedGeneration, so the channel keeps its
  // initial servers until the first call.
  unsigned serversGeneration GUARDED_BY(mutex) = 0;
  bool stopping GUARDED_BY(mutex) = false;
  std::atomic<int> open{0};

  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread thread;

  // Resolver thread only.
  ares_channel channel = nullptr;
  std::string systemServers;  // set before the thread starts
  unsigned appliedGeneration = 0;

  void Wake() const {
    const char byte = 1;
    // A full pipe already wakes the thread; nothing else can go wrong worth reporting.
    [[maybe_unused]] ssize_t written = ::write(wakeWrite, &byte, 1);
  }

  static void OnAnswer(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    Query* query = static_cast<Query*>(arg);
    DnsAnswer answer;
    // ARES_ENODATA means the name exists but has no address records: an answer with an empty list,
    // not a failure.
    if (status == ARES_SUCCESS || status == ARES_ENODATA) {
      answer.ok = true;
      for (const ares_addrinfo_node* node = result ? result->nodes : nullptr; node; node = node->ai_next) {
        std::string text = AddressText(node);
        if (!text.empty()) answer.addresses.push_back(std::move(text));
      }
    } else {
      answer.error = ares_strerror(status);
    }
    if (result) ares_freeaddrinfo(result);
    // The count falls before the post, so a completion no longer counts its own query.
    query->core->open.fetch_sub(1);
    // A channel being destroyed reports its queries; nobody waits for those any more.
    if (status != ARES_EDESTRUCTION && !query->lookup->IsAbandoned()) {
      PostIfAlive(query->mainThread,
                  [lookup = query->lookup, onDone = std::move(query->onDone), answer = std::move(answer)] {
                    // Abandon may come between the post and this call, hence the second check. The
                    // flag is stored before onDone runs, so the callback already sees
                    // IsCompleted() as true.
                    if (lookup->IsAbandoned()) return;
                    lookup->_completed.store(true);
                    onDone(answer);
                  });
    }
    delete query;
  }

  void ApplyServers(const std::vector<std::string>& list) {
    // An empty list goes back to the servers of the system's configuration, read at start.
    const std::string csv = list.empty() ? systemServers : Join(list);
    const int status = ares_set_servers_ports_csv(channel, csv.c_str());
    if (status != ARES_SUCCESS)
      EngineLog::Warning("DNS server list \"" + csv + "\" refused: " + ares_strerror(status));
  }

  // The channel's servers as "HOST:PORT" entries (IPv6 hosts in brackets).
  static std::string ServersOf(ares_channel of) {
    ares_addr_port_node* list = nullptr;
    if (ares_get_servers_ports(of, &list) != ARES_SUCCESS) return {};
    std::vector<std::string> entries;
    for (const ares_addr_port_node* node = list; node; node = node->next) {
      char text[INET6_ADDRSTRLEN] = {};
      if (!inet_ntop(node->family, &node->addr, text, sizeof text)) continue;
      // Port 0 stands for the default: ::1 without a port becomes "[::1]:53". The brackets keep
      // the colons of the address apart from the one before the port.
      const int port = node->udp_port ? node->udp_port : 53;
      entries.push_back(node->family == AF_INET6 ? "[" + std::string(text) + "]:" + std::to_string(port)
                                                 : std::string(text) + ":" + std::to_string(port));
    }
    ares_free_data(list);
    return Join(entries);
  }

  static ares_channel MakeChannel() {
    ares_options options{};
    options.flags = ARES_FLAG_NOSEARCH;  // a name is asked as given, never with search domains
    options.timeout = kTryTimeoutMs;
    options.tries = kTries;
    ares_channel made = nullptr;
    // The mask tells c-ares which fields of `options` to read; a field set above without its bit
    // here would be ignored.
    const int status =
        ares_init_options(&made, &options, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    if (status != ARES_SUCCESS) {
      EngineLog::Error(std::string("DNS resolver could not start: ") + ares_strerror(status));
      return nullptr;
    }
    return made;
  }

  void StartQuery(Query* query) {
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;  // AAAA and A
    hints.ai_socktype = SOCK_STREAM;
    // c-ares can call OnAnswer before this returns, as it does for an address literal, so `query`
    // may already be deleted and must not be touched afterwards.
    ares_getaddrinfo(channel, query->host.c_str(), nullptr, &hints, &Core::OnAnswer, query);
  }

  void Loop() {
    for (;;) {
      std::vector<Query*> starts;
      std::vector<std::string> wanted;
      bool applyServers = false;
      bool stop;
      {
        // Queue and server list are taken under one lock, and the list is applied before the
        // starts below, so a lookup queued after SetServers starts with the new list in place. Of
        // two SetServers calls within one round only the later list is applied.
        MutexLock lock(mutex);
        starts.swap(toStart);
        stop = stopping;
        if (serversGeneration != appliedGeneration) {
          wanted = servers;
          appliedGeneration = serversGeneration;
          applyServers = true;
        }
      }
      if (stop) {
        // These never reached c-ares, so ares_destroy would not report them; they are counted off
        // and deleted here without a callback.
        for (Query* query : starts) {
          open.fetch_sub(1);
          delete query;
        }
        return;
      }
      if (applyServers) ApplyServers(wanted);
      for (Query* query : starts) StartQuery(query);

      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
      std::vector<pollfd> fds;
      fds.push_back({wakeRead, POLLIN, 0});
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
        if (events) fds.push_back({sockets[i], events, 0});
      }
      // ares_timeout returns the sooner of its own next deadline and this limit. A deadline 250 ms
      // away gives 0 * 1000 + 250000 / 1000 = 250; with nothing pending the wait is one second.
      timeval limit{1, 0};
      timeval* next = ares_timeout(channel, &limit, &limit);
      const int waitMs = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000);
      const int ready = ::poll(fds.data(), fds.size(), waitMs);
      if (ready > 0 && (fds[0].revents & POLLIN)) {
        char buffer[64];
        // Empties the pipe, so that many wake-ups cost one round; the read end does not block,
        // which ends the loop.
        while (::read(wakeRead, buffer, sizeof buffer) > 0) {
        }
      }
      bool any = false;
      // Entry 0 is the wake pipe, which c-ares knows nothing about.
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        any = true;
        // Errors and hang-ups count as readable, so that c-ares reads the socket and meets the
        // failure itself.
        const bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
        const bool writable = fds[i].revents & POLLOUT;
        ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                        writable ? fds[i].fd : ARES_SOCKET_BAD);
      }
      // Time-outs and retries.
      if (!any) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
  }
};

DnsResolver::DnsResolver() : _core(std::make_shared<Core>()) {
  InitialiseLibrary();
  int pipeFds[2];
  // Both ends are non-blocking: Wake must not stall on a full pipe, and Loop's draining read must
  // not wait for more bytes.
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("DNS resolver: no wake pipe");
  _core->wakeRead = pipeFds[0];
  _core->wakeWrite = pipeFds[1];
  _core->channel = Core::MakeChannel();
  // The destructor does not run for a constructor that throws, so the pipe is closed by hand.
  if (!_core->channel) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw std::runtime_error("DNS resolver: no channel");
  }
  _core->systemServers = Core::ServersOf(_core->channel);
  Core* core = _core.get();
  _core->thread = std::thread([core] { core->Loop(); });
}

DnsResolver::~DnsResolver() {
  {
    MutexLock lock(_core->mutex);
    _core->stopping = true;
  }
  // Without the wake-up the join below could wait up to a second for the poll to end.
  _core->Wake();
  _core->thread.join();
  ares_destroy(_core->channel);  // reports the open queries as destroyed: nothing is posted
  ::close(_core->wakeRead);
  ::close(_core->wakeWrite);
}

DnsResolver& DnsResolver::Shared() {
  static DnsResolver resolver;
  return resolver;
}

// Returns before the list is applied; a list c-ares refuses shows up only as a warning logged from
// the resolver's thread.
void DnsResolver::SetServers(std::vector<std::string> servers) {
  {
    MutexLock lock(_core->mutex);
    _core->servers = std::move(servers);
    ++_core->serversGeneration;
  }
  _core->Wake();
}

std::shared_ptr<DnsLookup> DnsResolver::LookUp(const std::string& host, Callback onDone) {
  auto lookup = std::make_shared<DnsLookup>();
  auto* query =
      new Core::Query{lookup, host, std::move(onDone), Engine::Current().MainThreadPtr(), _core.get()};
  // Counted before the thread can see the query; otherwise OnAnswer's decrement could come first
  // and take the count below zero.
  _core->open.fetch_add(1);
  {
    MutexLock lock(_core->mutex);
    _core->toStart.push_back(query);
  }
  _core->Wake();
  return lookup;
}

int DnsResolver::OpenQueries() const {
  return _core->open.load();
}

}  // namespace player
