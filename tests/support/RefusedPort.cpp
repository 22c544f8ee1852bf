/*
 * Has the kernel pick a loopback TCP port by binding a socket to port 0, reads the choice back,
 * and releases it before returning the number.
 */
#include "support/RefusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

int FreeLoopbackPort() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  // bind leaves the caller's struct untouched; getsockname then overwrites address with the port
  // that was chosen.
  if (bind(sock, generic, sizeof(address)) != 0 || getsockname(sock, generic, &length) != 0) {
    close(sock);
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(sock);
  return ntohs(address.sin_port);
}

// Bound and released without ever listening, so connections to it are refused.
int RefusedPort() {
  return FreeLoopbackPort();
}

}  // namespace testsupport
