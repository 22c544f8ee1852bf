#pragma once
// The test program's HTTPS identity: one private CA and one server certificate it signs for
// 127.0.0.1 and localhost, made on first use in a temporary folder that goes when the program
// ends. LoopbackHttpServer's default form serves with this certificate; a test trusts it for the
// player's web requests with a TrustSharedTestCa for its duration. Tests only; thread-safe.
#include <filesystem>
#include <string>

#include "support/TestCertificateAuthority.h"

namespace testsupport {

class SharedTestCa {
 public:
  static const std::filesystem::path& CaFile();
  static const TestCertificateAuthority::ServerFiles& ServerFiles();
};

// While alive, the player's web requests (WebRequest and HttpClient) trust the shared test CA;
// the CA setting it found is put back when it goes.
class TrustSharedTestCa {
 public:
  TrustSharedTestCa();
  ~TrustSharedTestCa();
  TrustSharedTestCa(const TrustSharedTestCa&) = delete;
  TrustSharedTestCa& operator=(const TrustSharedTestCa&) = delete;

 private:
  std::string _previous;
};

}  // namespace testsupport
