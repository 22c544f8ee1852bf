#pragma once
// A loopback TCP port on which nothing listens: connecting to 127.0.0.1 on it is refused. The port
// was free a moment ago (bound and released), so another program taking it meanwhile is unlikely.
namespace testsupport {

int RefusedPort();

}  // namespace testsupport
