/*
 * Builds a two-level certificate chain in memory with OpenSSL and writes it out as PEM. The CA
 * comes first, because its subject name and key go into the server certificate. OpenSSL failures
 * pass through Check, which throws, and the owning pointer types free keys and certificates on
 * that path. The CA's private key is not written to disk, so nothing more can be signed under it
 * once Make returns.
 */
#include "TestPki.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The free function is a template argument, so the deleter holds no state and one template serves
// both OpenSSL types.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate setup failed: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

// `value` is in OpenSSL's configuration syntax. The context supplies the two certificates from
// which values such as "hash" and "keyid:always" are computed.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "certificate extension");
  const int added = X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so the extension is freed here either way, before Check can throw.
  X509_EXTENSION_free(ext);
  Check(added == 1, "adding an extension");
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey` (and `issuer`, or
// itself when none).
Cert NewCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa) {
  Cert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(cert.get(), 2) == 1, "version");
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // With the top bit clear the serial fits 16 DER bytes; a first byte of 0xff, here cut to 0x7f,
  // would need a leading zero byte.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  Check(number != nullptr, "serial number");
  const bool serialSet = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(number);
  Check(serialSet, "serial number");
  // Starting an hour back tolerates a verifier whose clock runs slightly behind.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "not before");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 24 * 3600) != nullptr, "not after");
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
        "subject");
  // A self-signed certificate takes its own subject as issuer, so the subject must be filled in
  // before this.
  Check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
  X509* signer = issuer ? issuer : cert.get();
  // Hashes the public key, so the key must be set by now. It also precedes the authority
  // identifier, which for the CA is read from this very extension.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (isCa) {
    // A path length of 0 lets this CA sign end certificates but no further CA.
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients match the address they connect to against these entries; an IP address needs an IP
    // entry.
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // The signature covers everything set above, so it comes last. Success returns the signature's
  // length, hence the test for > 0.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  Check(out != nullptr, "opening a certificate file");
  const bool ok = PEM_write_X509(out, cert) == 1;
  // fclose stands first so that the file is closed even when the PEM write failed; its result also
  // reveals a failed flush.
  Check(std::fclose(out) == 0 && ok, "writing a certificate file");
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  Check(out != nullptr, "opening a key file");
  // The mode is narrowed while the file is still empty, before any key text goes in.
  const bool modeSet = chmod(path.c_str(), 0600) == 0;
  const bool ok = PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  Check(std::fclose(out) == 0 && ok && modeSet, "writing a key file");
}

}  // namespace

TestPki TestPki::Make(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  Key caKey = NewKey();
  Cert ca = NewCert(caKey.get(), "hybrid e2e test CA", nullptr, caKey.get(), true);
  Key serverKey = NewKey();
  Cert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);

  TestPki pki{folder / "test-ca.pem", folder / "cdn-server.pem", folder / "cdn-server-key.pem"};
  WriteCert(pki.caCert, ca.get());
  WriteCert(pki.serverCert, server.get());
  WriteKey(pki.serverKey, serverKey.get());
  return pki;
}
