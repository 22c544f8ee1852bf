/* A code image whose entry succeeds: it reports every call, with its name and ABI version. */
#include <stdio.h>

#include "player/code/CodeImageAbi.h"

static int calls = 0;

int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  char line[256];
  ++calls;
  snprintf(line, sizeof line, "good image entry: name=%s abi=%u size=%u calls=%d", context->imageName,
           context->abiVersion, context->structSize, calls);
  context->log(HYBRID_CODE_IMAGE_LOG_INFO, line);
  return 0;
}
