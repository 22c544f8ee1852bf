/* An image of ABI 2: it reports its context, calls the test's interface table "test.counter"
 * once and adds an entry hook that calls it again at each entry. */
#include <stdio.h>

#include "player/code/CodeImageAbi.h"

__attribute__((visibility("default"))) const uint32_t hybrid_code_image_abi = HYBRID_CODE_IMAGE_ABI_VERSION;

typedef struct TestCounter {
  uint32_t version;
  uint32_t structSize;
  void (*count)(const char* what);
} TestCounter;

static const TestCounter* counter = NULL;

static void on_entry(void* user) {
  counter->count((const char*)user);
}

int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  char line[256];
  if (context->abiVersion < 2 || context->structSize < sizeof(HybridCodeImageContext)) return 3;
  snprintf(line, sizeof line, "abi2 image entry: abi=%u size=%u missing=%s", context->abiVersion,
           context->structSize, context->getInterface("test.none") ? "found" : "none");
  context->log(HYBRID_CODE_IMAGE_LOG_INFO, line);
  counter = (const TestCounter*)context->getInterface("test.counter");
  if (!counter || counter->structSize < sizeof(TestCounter)) return 4;
  counter->count("entry");
  context->addEntryHook(on_entry, (void*)"scene entered");
  return 0;
}
