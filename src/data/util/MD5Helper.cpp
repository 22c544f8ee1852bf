/*
 * Computes MD5 digests through OpenSSL's EVP interface and returns them as hexadecimal text. A
 * hash runs init, update and final in that order, and Check turns a failed step into an exception.
 * In-memory input uses one shared context that Hasher prepares again for each call, while file
 * hashing feeds a local context piece by piece.
 */
#include "data/util/MD5Helper.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "data/crypto/HexText.h"
#include "data/util/FileStreams.h"

std::unique_ptr<evp_md_ctx_st, MD5Helper::ContextFree> MD5Helper::_MD5INSTANCE;

void MD5Helper::ContextFree::operator()(evp_md_ctx_st* ctx) const {
  EVP_MD_CTX_free(ctx);
}

namespace {

void Check(int ok, const char* what) {
  // The EVP digest calls report success as exactly 1, so any other value counts as failure.
  if (ok != 1) throw std::runtime_error(std::string("MD5: ") + what + " failed");
}

}  // namespace

evp_md_ctx_st* MD5Helper::Hasher() {
  if (!_MD5INSTANCE) {
    _MD5INSTANCE.reset(EVP_MD_CTX_new());
    if (!_MD5INSTANCE) throw std::runtime_error("MD5: cannot make a hasher");
  }
  // Init also runs for a reused context: it discards what an earlier hash left behind, including
  // one that threw between update and final.
  Check(EVP_DigestInit_ex(_MD5INSTANCE.get(), EVP_md5(), nullptr), "init");
  return _MD5INSTANCE.get();
}

std::string MD5Helper::Bytes2String(std::span<const std::uint8_t> bytes) {
  return OrvelHot::HexText::Encode(bytes);
}

namespace {

std::string Finish(evp_md_ctx_st* ctx) {
  // The buffer fits the largest digest OpenSSL supports; for MD5 the final call sets size to 16,
  // and only those bytes are encoded.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(EVP_DigestFinal_ex(ctx, digest, &size), "final");
  return MD5Helper::Bytes2String(std::span<const std::uint8_t>(digest, size));
}

}  // namespace

std::string MD5Helper::Bytes2MD5(std::span<const std::uint8_t> bytes) {
  evp_md_ctx_st* ctx = Hasher();
  Check(EVP_DigestUpdate(ctx, bytes.data(), bytes.size()), "update");
  return Finish(ctx);
}

std::string MD5Helper::String2MD5(std::string_view input) {
  return Bytes2MD5(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

std::string MD5Helper::File2MD5(const std::string& file) {
  // A context of the call's own, not the shared hasher: worker tasks hash the files they wrote.
  const std::unique_ptr<evp_md_ctx_st, ContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::runtime_error("MD5: cannot make a hasher");
  Check(EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr), "init");
  // An exception from Check leaves through VisitFile, and the local handle then frees the context.
  OrvelHot::file_streams::VisitFile(file, [&ctx](std::span<const std::uint8_t> piece) {
    Check(EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()), "update");
  });
  return Finish(ctx.get());
}
