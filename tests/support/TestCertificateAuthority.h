#pragma once
// A private certificate authority for HTTPS tests: a fresh EC P-256 CA, and server certificates
// it signs for 127.0.0.1 and localhost, written as PEM files into a folder the caller owns.
// Point the client's CA setting at CaFile() to trust it. Tests only.
#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class TestCertificateAuthority {
 public:
  struct ServerFiles {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
  };

  // Writes <stem>-ca.pem into `folder`.
  TestCertificateAuthority(const std::filesystem::path& folder, const std::string& stem = "test");
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::filesystem::path& CaFile() const { return _caFile; }
  // A certificate for IP 127.0.0.1 and DNS localhost, valid from an hour ago for 30 days,
  // for server authentication; written as <stem>-<name>.pem and <stem>-<name>.key.
  ServerFiles IssueServerCertificate(const std::string& name = "server") const;

 private:
  struct Keys;
  std::filesystem::path _folder;
  std::string _stem;
  std::filesystem::path _caFile;
  std::unique_ptr<Keys> _keys;
};

}  // namespace testsupport
