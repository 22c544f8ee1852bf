// UTF-8 <-> UTF-16 conversion for the callers of the right-to-left converter that hold UTF-8.
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace RTLService {

// Decodes UTF-8 into UTF-16 code units (code points above U+FFFF become surrogate pairs).
// Returns nullopt for text that is not valid UTF-8: truncated or overlong sequences, stray
// continuation bytes, encoded surrogates or values above U+10FFFF. `errorOffset`, when given,
// receives the offset of the first byte of the bad sequence.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8, std::size_t* errorOffset = nullptr);

// Encodes UTF-16 code units as UTF-8. A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace RTLService
