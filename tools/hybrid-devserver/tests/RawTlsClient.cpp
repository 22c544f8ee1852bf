/*
 * Implements a blocking one-shot HTTPS request, a TLS connection that stays open, and a way to
 * open many silent TCP connections at once. Both TLS paths connect first, then set up a context
 * that trusts the given CA file, tie the check to the host's IP address and do the handshake.
 * Failures are reported through return values, not exceptions, so a test can assert on them.
 */
#include "RawTlsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace devserver_test {

namespace {
// Deleters that let unique_ptr release the OpenSSL objects on every return path.
struct CtxFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// A TCP connection to host:port, or -1.
int Connected(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

std::string GetRequest(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

RawAnswer RawTlsRequest(const std::filesystem::path& caFile, const std::string& host, int port,
                        const std::string& request) {
  RawAnswer answer;
  const int fd = Connected(host, port);
  if (fd < 0) return answer;
  std::unique_ptr<SSL_CTX, CtxFree> context(SSL_CTX_new(TLS_client_method()));
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr);
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
  // Without this the certificate would only have to chain to the CA; with it, the certificate must
  // also be issued for this IP address.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str());
  SSL_set_fd(ssl.get(), fd);
  if (SSL_connect(ssl.get()) != 1) {
    ::close(fd);
    return answer;
  }
  answer.connected = true;
  SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
  std::string raw;
  char buffer[16384];
  // Reads until the server closes the connection or an error occurs, so the request should ask for
  // Connection: close, as GetRequest does.
  for (;;) {
    const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // In "HTTP/1.1 200 OK" the status starts at index 9, and atoi stops at the space after it.
  // Anything else leaves status at 0.
  if (raw.rfind("HTTP/1.", 0) == 0 && raw.size() > 12) answer.status = std::atoi(raw.c_str() + 9);
  if (const auto end = raw.find("\r\n\r\n"); end != std::string::npos) answer.body = raw.substr(end + 4);
  return answer;
}

std::vector<int> OpenIdleConnections(const std::string& host, int port, std::size_t count) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  std::vector<pollfd> pending;
  std::vector<int> open;
  for (std::size_t i = 0; i < count; ++i) {
    // Non-blocking, so that one connect waiting for its turn does not hold up the next.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    // A connect may complete at once; otherwise EINPROGRESS means that it goes on in the
    // background and poll will report its end.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      open.push_back(fd);
    } else if (errno == EINPROGRESS) {
      pending.push_back({fd, POLLOUT, 0});
    } else {
      ::close(fd);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
    // Waits at most a second per round, so the deadline is checked again even when no socket
    // changes. An interrupted wait is simply repeated.
    if (::poll(pending.data(), pending.size(), 1000) < 0 && errno != EINTR) break;
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->revents == 0) {
        ++it;
        continue;
      }
      // Poll also wakes for a connect that failed; SO_ERROR tells the two apart, 0 meaning
      // connected.
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error == 0) {
        open.push_back(it->fd);
      } else {
        ::close(it->fd);
      }
      it = pending.erase(it);
    }
  }
  // Connections still unfinished at the deadline are closed here, so the caller owns exactly the
  // descriptors it gets back.
  for (const auto& left : pending) ::close(left.fd);
  return open;
}

// SSL_set_fd leaves the descriptor in the caller's ownership, so SSL_free does not close it and it
// is closed here.
RawTlsConnection::~RawTlsConnection() {
  if (_ssl) SSL_free(_ssl);
  if (_context) SSL_CTX_free(_context);
  if (_fd >= 0) ::close(_fd);
}

// Each handle goes into its member as soon as it exists, so after a failure at any step the
// destructor releases what was made.
bool RawTlsConnection::Connect(const std::filesystem::path& caFile, const std::string& host, int port) {
  _fd = Connected(host, port);
  if (_fd < 0) return false;
  // A server that never serves the connection fails the handshake instead of holding the test.
  const timeval limit{10, 0};
  ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  _context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(_context, caFile.c_str(), nullptr);
  _ssl = SSL_new(_context);
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_ssl), host.c_str());
  SSL_set_fd(_ssl, _fd);
  return SSL_connect(_ssl) == 1;
}

// On this blocking socket, in OpenSSL's default mode, a positive result means that all the bytes
// were written, not just some of them.
bool RawTlsConnection::Send(const std::string& bytes) {
  return _ssl && SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

}  // namespace devserver_test
