/* A code image whose entry fails. */
#include "player/code/CodeImageAbi.h"

int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  context->log(HYBRID_CODE_IMAGE_LOG_ERROR, "failing image entry");
  return 7;
}
