/* The demo's game logic: the code image the launcher loads after its update. It only says which
 * release is running, through the engine log and on standard output. A real script layer would
 * register its bridge slots and start its Lua scripts here. */
#include <stdio.h>

#include "player/code/CodeImageAbi.h"

#ifndef DEMO_RELEASE
#error "DEMO_RELEASE names the release being built"
#endif

#define STR2(x) #x
#define STR(x) STR2(x)

/* Filler that differs a little between releases, so that the two images make a realistic patch. */
static const char release_notes[] =
    "demo game logic, release " STR(DEMO_RELEASE) ": the launcher patched and loaded this code image.";

__attribute__((visibility("default"))) int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  if (!context || context->abiVersion != HYBRID_CODE_IMAGE_ABI_VERSION) return 1;
  const char* line = "script layer release " STR(DEMO_RELEASE) " running";
  if (context->log) context->log(HYBRID_CODE_IMAGE_LOG_INFO, line);
  printf("%s (%s)\n", line, context->imageName ? context->imageName : "?");
  fflush(stdout);
  (void)release_notes;
  return 0;
}
