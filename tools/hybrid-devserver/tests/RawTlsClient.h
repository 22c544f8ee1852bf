// A minimal HTTPS client for the dev server tests: sends request bytes exactly as given (no
// path clean-up, unlike ordinary clients) over TLS with the server certificate checked against
// the given CA, and reads the answer until the server closes the connection.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace devserver_test {

struct RawAnswer {
  bool connected = false;  // TCP connect and TLS handshake (with certificate check) succeeded
  int status = 0;
  std::string body;
};

RawAnswer RawTlsRequest(const std::filesystem::path& caFile, const std::string& host, int port,
                        const std::string& request);

// "GET <target> HTTP/1.1" with Host and Connection: close.
std::string GetRequest(const std::string& target);

// A TLS connection kept open, for clients that send their request slowly. Connect() makes the
// TCP connection and the handshake (certificate checked), failing when the server has not
// answered it within 10 seconds; Send() writes bytes as given.
class RawTlsConnection {
 public:
  RawTlsConnection() = default;
  ~RawTlsConnection();
  RawTlsConnection(const RawTlsConnection&) = delete;
  RawTlsConnection& operator=(const RawTlsConnection&) = delete;

  bool Connect(const std::filesystem::path& caFile, const std::string& host, int port);
  bool Send(const std::string& bytes);

 private:
  int _fd = -1;
  ssl_ctx_st* _context = nullptr;
  ssl_st* _ssl = nullptr;
};

// `count` plain TCP connections to host:port that send nothing, made all at once (a full accept
// queue delays each connect that waits its turn by a second); fewer when some could not be made
// within 30 seconds. The caller closes them.
std::vector<int> OpenIdleConnections(const std::string& host, int port, std::size_t count);

}  // namespace devserver_test
