#include "support/SharedTestCa.h"

#include <memory>

#include "player/net/WebRequest.h"
#include "support/TempFolder.h"

namespace testsupport {

namespace {
struct Identity {
  TempFolder folder;
  TestCertificateAuthority authority{folder.Path(), "shared"};
  TestCertificateAuthority::ServerFiles server = authority.IssueServerCertificate("loopback");
};

const Identity& Shared() {
  // Made once, on first use, and kept until the program ends (its folder goes with it).
  static const Identity identity;
  return identity;
}
}  // namespace

const std::filesystem::path& SharedTestCa::CaFile() {
  return Shared().authority.CaFile();
}

const TestCertificateAuthority::ServerFiles& SharedTestCa::ServerFiles() {
  return Shared().server;
}

TrustSharedTestCa::TrustSharedTestCa() : _previous(player::WebRequest::CaFile()) {
  player::WebRequest::SetCaFile(SharedTestCa::CaFile().string());
}

TrustSharedTestCa::~TrustSharedTestCa() {
  player::WebRequest::SetCaFile(_previous);
}

}  // namespace testsupport
