#pragma once
// A loopback TCP port on which nothing listens: connecting to 127.0.0.1 on it is refused. The port
// was free a moment ago (bound and released), so another program taking it meanwhile is unlikely.
namespace testsupport {

// A loopback port that was free a moment ago (the kernel's choice for port 0), for a server to take.
int FreeLoopbackPort();
// The same kind of port, kept unused: connecting to it is refused.
int RefusedPort();

}  // namespace testsupport
