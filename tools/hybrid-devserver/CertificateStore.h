// The TLS identity of the dev server, kept in its state folder: a private CA (ca.pem, with its
// key in ca-key.pem) that the player is configured to trust, and a server certificate signed by
// it (server.pem, server-key.pem) for the loopback addresses. The first run makes them; later
// runs reuse them, and the server certificate alone is made again when it is missing, no longer
// matches the CA, is about to expire or does not cover a listen address, so the CA the player
// trusts stays the same. Key files are written with mode 0600. Not thread-safe; used at start-up.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hybrid_devserver {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

class CertificateStore {
 public:
  // log receives one line per certificate made or file repaired.
  CertificateStore(std::filesystem::path stateDir, std::function<void(const std::string&)> log);

  std::filesystem::path CaCertPath() const { return _dir / "ca.pem"; }
  std::filesystem::path CaKeyPath() const { return _dir / "ca-key.pem"; }
  std::filesystem::path ServerCertPath() const { return _dir / "server.pem"; }
  std::filesystem::path ServerKeyPath() const { return _dir / "server-key.pem"; }

  // The names every server certificate covers: 127.0.0.1 to 127.0.0.5 and localhost.
  static std::vector<std::string> DefaultHosts();

  // Makes the CA when the folder holds none. Throws std::runtime_error when a CA is there but
  // cannot be read: replacing it silently would break the trust the player was given.
  void EnsureCa();

  // Makes or reuses the server certificate; it covers DefaultHosts() and extraHosts (IP
  // addresses or DNS names). Calls EnsureCa first.
  void EnsureServer(const std::vector<std::string>& extraHosts);

  X509Ptr LoadServerCert() const;
  EvpPkeyPtr LoadServerKey() const;

 private:
  std::filesystem::path _dir;
  std::function<void(const std::string&)> _log;
};

}  // namespace hybrid_devserver
