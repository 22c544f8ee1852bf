/*
 * Builds X.509 certificates with OpenSSL and writes them as PEM files. The constructor makes a
 * self-signed CA and keeps its key and certificate in memory; each server certificate then gets a
 * fresh key and is signed with that CA key. Both kinds start from the same base certificate, and
 * the caller adds issuer, extensions and signature, in that order. A failing OpenSSL step throws.
 */
#include "support/TestCertificateAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace testsupport {

namespace {
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// value uses OpenSSL's configuration syntax, for example "critical,CA:TRUE". X509_add_ext stores a
// copy, so the extension made here is freed whether or not adding worked, before the check can
// throw.
void AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
  Check(extension != nullptr, "extension");
  const int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  Check(added == 1, "adding an extension");
}

// The result has no issuer, extensions or signature yet. Setting the public key here matters to
// the callers, whose "hash" key identifier is computed from it.
CertPtr NewCertificate(EVP_PKEY* subjectKey, const std::string& commonName) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "allocation");
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  Check(X509_set_version(cert.get(), 2) == 1, "version");
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof(serial)) == 1, "serial");
  // Clearing the top bit turns a first byte of 0xF3 into 0x73, for instance, and keeps the number
  // within 16 bytes when encoded.
  serial[0] &= 0x7F;  // positive
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  Check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr,
        "serial");
  BN_free(number);
  // Starting an hour back tolerates clocks that differ a little.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr, "validity");
  Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto* text = reinterpret_cast<const unsigned char*>(commonName.c_str());
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text, -1, -1, 0) == 1, "subject");
  return cert;
}

void WriteFile(const std::filesystem::path& path, const std::function<bool(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "opening an output file");
  const bool ok = write(file);
  // fclose comes first so that the file is closed even when write reported failure. It also
  // flushes, so a full disk may show up only here.
  Check(std::fclose(file) == 0 && ok, "writing an output file");
}
}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct TestCertificateAuthority::Keys {
  KeyPtr caKey;
  CertPtr caCert;
};

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder,
                                                   const std::string& stem)
    : _folder(folder), _stem(stem), _caFile(folder / (stem + "-ca.pem")), _keys(std::make_unique<Keys>()) {
  _keys->caKey = NewKey();
  _keys->caCert = NewCertificate(_keys->caKey.get(), stem + " test CA");
  X509* ca = _keys->caCert.get();
  // Issuer equal to subject makes this a self-signed root, which is why the context below names ca
  // in both roles.
  Check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
  X509V3_CTX context;
  X509V3_set_ctx(&context, ca, ca, nullptr, nullptr, 0);
  AddExtension(ca, &context, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca, &context, NID_subject_key_identifier, "hash");
  // Must follow the subject key identifier: the authority identifier is copied from the issuer's,
  // and here the issuer is this same certificate.
  AddExtension(ca, &context, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers the extensions. X509_sign returns the
  // signature's size, hence the test for more than 0.
  Check(X509_sign(ca, _keys->caKey.get(), EVP_sha256()) > 0, "signing the CA");
  WriteFile(_caFile, [ca](FILE* file) { return PEM_write_X509(file, ca) == 1; });
}

// Needs the complete Keys type, so it cannot be defaulted in the header.
TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::ServerFiles TestCertificateAuthority::IssueServerCertificate(
    const std::string& name) const {
  KeyPtr key = NewKey();
  CertPtr cert = NewCertificate(key.get(), "127.0.0.1");
  X509* ca = _keys->caCert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) == 1, "issuer");
  X509V3_CTX context;
  X509V3_set_ctx(&context, ca, cert.get(), nullptr, nullptr, 0);
  AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), &context, NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
  // Clients match the host against these entries, and an address in a URL matches only an IP
  // entry, so both forms are listed.
  AddExtension(cert.get(), &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert.get(), _keys->caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

  // With stem "shared" and name "loopback" the files are shared-loopback.pem and
  // shared-loopback.key. Issuing the same name again overwrites them.
  ServerFiles files{_folder / (_stem + "-" + name + ".pem"), _folder / (_stem + "-" + name + ".key")};
  X509* certificate = cert.get();
  EVP_PKEY* privateKey = key.get();
  WriteFile(files.certFile, [certificate](FILE* file) { return PEM_write_X509(file, certificate) == 1; });
  // A null cipher writes the key unencrypted, so a server can load it without a passphrase. After
  // this function the key exists only in that file.
  WriteFile(files.keyFile, [privateKey](FILE* file) {
    return PEM_write_PrivateKey(file, privateKey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return files;
}

}  // namespace testsupport
