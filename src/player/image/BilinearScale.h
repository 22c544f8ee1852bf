#pragma once
// Scales a texture to a new size with bilinear filtering: each new pixel is the weighted mean of
// the four source pixels around its centre (edges clamped), per channel, rounded. A size the
// texture may not take is refused with std::invalid_argument and the texture keeps its pixels.
// Any thread, one texture per caller.
#include "player/assets/Texture.h"

namespace player {

void BilinearScaleTexture(Texture& texture, int newWidth, int newHeight);

}  // namespace player
