/*
 * Keeps a small certificate authority and a server certificate signed by it as PEM files in one
 * state folder. EnsureServer first calls EnsureCa, then keeps the server pair on disk if it passes
 * all checks, or makes and signs a new one. The Load methods only read those files, so
 * EnsureServer has to succeed before them. A damaged or expired CA is reported and never replaced,
 * while an unusable server certificate is simply made again. Failures are thrown as
 * std::runtime_error.
 */
#include "CertificateStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "player/FileSystem.h"

namespace hybrid_devserver {

namespace {

constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;
constexpr int kRenewDays = 30;  // a server certificate this close to its end is made again

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

// Takes the oldest entry of OpenSSL's error queue as the detail and empties the rest, so that a
// leftover cannot turn up in the message of a later, unrelated failure.
std::runtime_error OpenSslError(const std::string& what) {
  std::string text = what;
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return std::runtime_error(text);
}

EvpPkeyPtr MakeKey() {
  EvpPkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw OpenSslError("cannot make an EC key");
  return key;
}

// Only a result of 1 means that the text parsed; the address itself is dropped. The 16 bytes are
// what an IPv6 address needs.
bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// `value` is in the syntax of OpenSSL's configuration files, such as "critical,CA:FALSE".
// X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it at
// the end.
void AddExtension(X509* cert, X509V3_CTX* context, int nid, const std::string& value) {
  std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str()));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) throw OpenSslError("cannot add extension " + value);
}

// A certificate with a random serial, a validity from an hour ago and the given subject CN.
X509Ptr NewCertificate(EVP_PKEY* key, const char* commonName, long days) {
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509Ptr cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1) throw OpenSslError("cannot make a certificate");
  std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
  // 127 random bits keep the serial positive and within the 20 bytes X.509 allows, and make a
  // repeat under the same CA very unlikely. The number is written straight into the certificate's
  // own field.
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    throw OpenSslError("cannot make a serial number");
  // The hour in the past lets a client whose clock runs slightly behind accept a certificate made
  // just now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  // This name belongs to the certificate: the entries added below change it in place, and it must
  // not be freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Hybrid development"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  if (X509_set_pubkey(cert.get(), key) != 1) throw OpenSslError("cannot set the public key");
  // Issuer, extensions and signature are still to come. The caller must sign last, because the
  // signature covers everything set before it.
  return cert;
}

// Writes bytes to path through FileSystem::WriteAtomically, so a crash leaves the old file or the
// new one, never half of one.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
  const player::FileResult written =
      player::FileSystem::Current().WriteAtomically(path.string(), player::TextBytes(bytes), mode);
  if (!written) throw std::runtime_error(written.Error());
}

std::string ToPem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) throw OpenSslError("cannot write a certificate");
  // `data` points into the BIO's own buffer, so the string has to be copied before `bio` is freed
  // on return.
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase: the key is written unencrypted, which is why its file gets mode
  // 0600.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw OpenSslError("cannot write a key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Returns null both for a missing file and for one that does not parse, and leaves the decision to
// the caller. The error queue is emptied because a missing file is normal on a first run.
X509Ptr ReadCert(const std::filesystem::path& path) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "r"));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  return cert;
}

EvpPkeyPtr ReadKey(const std::filesystem::path& path) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "r"));
  EvpPkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  return key;
}

// Days from now to the end of the certificate's validity (negative once it has ended).
int DaysLeft(X509* cert) {
  int days = 0;
  int seconds = 0;
  // A null start time means now. If the date cannot be read, -1 makes both callers treat the
  // certificate as ended.
  if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert)) != 1) return -1;
  return days;
}

bool Covers(X509* cert, const std::string& host) {
  if (IsIpAddress(host)) return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
  return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

void TightenKeyMode(const std::filesystem::path& path, const std::function<void(const std::string&)>& log) {
  struct stat info {};
  // The mask 077 selects the rights of group and others: mode 0644 leaves 044 and is tightened,
  // 0600 leaves 0 and stays. A file that cannot be examined is passed over.
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    ::chmod(path.c_str(), 0600);
    log("key file " + path.string() + " was readable by others; set to mode 0600");
  }
}

}  // namespace

CertificateStore::CertificateStore(std::filesystem::path stateDir,
                                   std::function<void(const std::string&)> log)
    : _dir(std::move(stateDir)), _log(std::move(log)) {
  if (!_log) _log = [](const std::string&) {};
}

std::vector<std::string> CertificateStore::DefaultHosts() {
  return {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "localhost"};
}

void CertificateStore::EnsureCa() {
  std::error_code error;
  // The mode 0700 is set only on a folder made here; one that already exists keeps its rights.
  if (!std::filesystem::exists(_dir, error)) {
    if (const player::FileResult made = player::FileSystem::Current().MakeFolders(_dir.string()); !made)
      throw std::runtime_error("state folder: " + made.Error());
    ::chmod(_dir.c_str(), 0700);
  }
  const bool haveCert = std::filesystem::exists(CaCertPath(), error);
  const bool haveKey = std::filesystem::exists(CaKeyPath(), error);
  // One file of the two is enough to take this branch. A new CA would not be known to a player
  // that was given the old one, so half a CA is an error and not a reason to start again.
  if (haveCert || haveKey) {
    const X509Ptr cert = ReadCert(CaCertPath());
    const EvpPkeyPtr key = ReadKey(CaKeyPath());
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
      throw std::runtime_error("the CA in '" + _dir.string() +
                               "' is incomplete or unreadable; remove ca.pem and ca-key.pem to make a new "
                               "one (the player must then be given the new CA)");
    if (DaysLeft(cert.get()) < 0)
      throw std::runtime_error("the CA in '" + _dir.string() +
                               "' has expired; remove ca.pem and ca-key.pem to make a new one");
    TightenKeyMode(CaKeyPath(), _log);
    return;
  }
  EvpPkeyPtr key = MakeKey();
  X509Ptr cert = NewCertificate(key.get(), "Hybrid development CA", kCaDays);
  // Issuer and subject are the same name, and the certificate is signed with its own key below: a
  // self-signed root.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  // pathlen:0 lets this CA sign server certificates but no further CA beneath it.
  AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(cert.get(), &context, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Has to come before the authority identifier, which copies the issuer's key identifier; here
  // the issuer is this same certificate.
  AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw OpenSslError("cannot sign the CA");
  // Key first: a certificate without its key would block every later run.
  WriteFileAtomically(CaKeyPath(), ToPem(key.get()), 0600);
  // The certificate is public and may be read by others, unlike the key.
  WriteFileAtomically(CaCertPath(), ToPem(cert.get()), 0644);
  _log("made a new CA: " + CaCertPath().string());
}

void CertificateStore::EnsureServer(const std::vector<std::string>& extraHosts) {
  EnsureCa();
  const X509Ptr caCert = ReadCert(CaCertPath());
  const EvpPkeyPtr caKey = ReadKey(CaKeyPath());
  if (!caCert || !caKey) throw std::runtime_error("cannot read the CA in '" + _dir.string() + "'");

  std::vector<std::string> hosts = DefaultHosts();
  // Hosts already in the list are skipped, so passing "localhost" again adds no second entry.
  for (const auto& host : extraHosts)
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);

  {
    const X509Ptr cert = ReadCert(ServerCertPath());
    const EvpPkeyPtr key = ReadKey(ServerKeyPath());
    // The null tests come first because the later calls need both objects. Verifying against the
    // present CA key rejects a certificate left from an earlier CA. With 30 days left the pair is
    // kept, with 29 it is replaced.
    bool usable = cert && key && X509_check_private_key(cert.get(), key.get()) == 1 &&
                  X509_verify(cert.get(), caKey.get()) == 1 && DaysLeft(cert.get()) >= kRenewDays;
    // One uncovered host is enough for a new certificate, so adding a host takes effect on the
    // next run. Testing `usable` first also keeps a null certificate away from Covers.
    for (const auto& host : hosts) usable = usable && Covers(cert.get(), host);
    // Failed checks may leave entries in the error queue, which a later OpenSslError would report
    // as its own cause.
    ERR_clear_error();
    if (usable) {
      TightenKeyMode(ServerKeyPath(), _log);
      return;
    }
  }

  EvpPkeyPtr key = MakeKey();
  X509Ptr cert = NewCertificate(key.get(), "Hybrid development server", kServerDays);
  // The issuer must equal the CA's subject, since clients use that name to find the certificate
  // that signed this one.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The CA is passed as issuer, so the authority key identifier below is taken from it and not
  // from the new certificate.
  X509V3_set_ctx(&context, caCert.get(), cert.get(), nullptr, nullptr, 0);
  std::string names;
  for (const auto& host : hosts) {
    if (!names.empty()) names += ',';
    names += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
  }
  AddExtension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), &context, NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), &context, NID_subject_alt_name, names);
  AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
  // Signed with the CA's key, not with the server's own.
  if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0)
    throw OpenSslError("cannot sign the server certificate");
  // If the run stops between these two writes, the new key does not match the old certificate; the
  // next run sees that in X509_check_private_key and makes a new pair.
  WriteFileAtomically(ServerKeyPath(), ToPem(key.get()), 0600);
  WriteFileAtomically(ServerCertPath(), ToPem(cert.get()), 0644);
  _log("made a new server certificate for " + names + ": " + ServerCertPath().string());
}

X509Ptr CertificateStore::LoadServerCert() const {
  X509Ptr cert = ReadCert(ServerCertPath());
  if (!cert) throw std::runtime_error("cannot read '" + ServerCertPath().string() + "'");
  return cert;
}

EvpPkeyPtr CertificateStore::LoadServerKey() const {
  EvpPkeyPtr key = ReadKey(ServerKeyPath());
  if (!key) throw std::runtime_error("cannot read '" + ServerKeyPath().string() + "'");
  return key;
}

}  // namespace hybrid_devserver
