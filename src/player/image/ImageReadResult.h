#pragma once
// What a picture reader gives back: nothing on success, or the reason the bytes were refused.
// Readers never throw for bad input: the texture is reallocated only once the header has been
// read and its size is within the pixel budget; after a failure its pixels mean nothing.
#include <optional>
#include <string>

namespace player {

using ImageReadError = std::optional<std::string>;

}  // namespace player
