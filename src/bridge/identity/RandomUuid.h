#pragma once
// A random (version 4) UUID in its 36-character text form: lower-case hexadecimal digits in
// groups of 8, 4, 4, 4 and 12 joined by "-". Drawn from OpenSSL's random generator; any thread.
#include <string>

namespace OrvelHot {

// Throws OrvelHot::CryptoError when the random generator cannot deliver.
std::string NewRandomUuid();

}  // namespace OrvelHot
