/* An image built for a context version no player offers yet: it must be refused unrun. */
#include "player/code/CodeImageAbi.h"

__attribute__((visibility("default"))) const uint32_t hybrid_code_image_abi = 99;

int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  context->log(HYBRID_CODE_IMAGE_LOG_ERROR, "future image entry ran");
  return 0;
}
