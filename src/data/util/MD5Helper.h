#pragma once
// MD5 in the hexadecimal text form that every hash comparison of the system uses: the 16 digest
// bytes in order, each as two upper-case hexadecimal digits, 32 characters, no separators.
//
// The byte and text forms share one hasher (`_MD5INSTANCE`, made on first use), so they must not
// be used by two threads at once; their callers run on the main thread. File2MD5 is the one hash
// of a file's content in the system (the operators' tasks, Utils::GetMd5 and the launcher's local
// pair check call it): it hashes with a context of its own and may run on any thread. Every
// failure is thrown.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

class MD5Helper {
 public:
  // The hexadecimal form of any bytes, two upper-case digits per byte.
  static std::string Bytes2String(std::span<const std::uint8_t> bytes);
  static std::string Bytes2MD5(std::span<const std::uint8_t> bytes);
  // Bytes2MD5 of the text's bytes (our texts are UTF-8).
  static std::string String2MD5(std::string_view input);
  // Hashes the whole file as a stream; throws std::system_error when it cannot be opened or read
  // (the file is closed before the failure leaves). Any thread.
  static std::string File2MD5(const std::string& file);

  static constexpr std::string_view _DIGITALS = "0123456789ABCDEF";

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  static evp_md_ctx_st* Hasher();

  static std::unique_ptr<evp_md_ctx_st, ContextFree> _MD5INSTANCE;
};
