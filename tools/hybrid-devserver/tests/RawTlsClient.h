// A minimal HTTPS client for the dev server tests: sends request bytes exactly as given (no
// path clean-up, unlike ordinary clients) over TLS with the server certificate checked against
// the given CA, and reads the answer until the server closes the connection.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace devserver_test
