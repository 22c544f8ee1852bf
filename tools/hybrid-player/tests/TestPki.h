#pragma once
// The end-to-end tests' own certificate authority and a server certificate for the loopback
// address, made fresh for each test with new EC P-256 keys and written as PEM files.
#include <filesystem>

struct TestPki {
  std::filesystem::path caCert;      // the CA certificate, to trust
  std::filesystem::path serverCert;  // server certificate for 127.0.0.1 and localhost, signed by the CA
  std::filesystem::path serverKey;   // its private key (mode 0600)

  // Makes the CA and the server certificate in `folder`. Throws std::runtime_error on failure.
  static TestPki Make(const std::filesystem::path& folder);
};
