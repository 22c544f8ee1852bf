/*
 * Hashes a block in one pass with OpenSSL's digest calls, each checked so that a failure throws
 * instead of giving a wrong text. The context belongs to the call and is freed on every way out,
 * exceptions included.
 */
#include "data/operators/TaskMD5.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "data/util/MD5Helper.h"

namespace OrvelHybrid::TaskMD5 {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

void Check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("MD5: ") + what + " failed");
}

Context Start() {
  Context ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::runtime_error("MD5: cannot make a hasher");
  Check(EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr), "init");
  return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The buffer fits the largest digest; MD5 sets size to 16, and those bytes become the 32 digits.
  Check(EVP_DigestFinal_ex(ctx, digest, &size), "final");
  return MD5Helper::Bytes2String(std::span<const std::uint8_t>(digest, size));
}

}  // namespace

std::string OfBytes(std::span<const std::uint8_t> bytes) {
  Context ctx = Start();
  Check(EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()), "update");
  return Finish(ctx.get());
}

}  // namespace OrvelHybrid::TaskMD5
