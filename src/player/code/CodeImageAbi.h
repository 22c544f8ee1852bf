/*
 * The entry point of a code image, as the code-image loader (CodeImageLoader.h) calls it.
 * Plain C so that images can be built by any toolchain for the target machine.
 *
 * A code image is a shared object for the machine and ABI the player was built for (on the
 * desktop an ELF 64-bit ET_DYN object, x86-64 or AArch64). It exports one function:
 *
 *   extern "C" int hybrid_code_image_entry(const HybridCodeImageContext* context);
 *
 * The loader calls it once, on the main thread, right after loading the image. It returns 0 when
 * the image set itself up and any other value when it failed; it must not throw or unwind into
 * the loader. `context` and `imageName` are valid only during the call; `log` may be kept and
 * called later from any thread (it stays valid for the life of the process). Images are never
 * unloaded. The same definition is written down in docs/code-images.md.
 */
#ifndef HYBRID_PLAYER_CODE_CODE_IMAGE_ABI_H
#define HYBRID_PLAYER_CODE_CODE_IMAGE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HYBRID_CODE_IMAGE_ABI_VERSION 1u
#define HYBRID_CODE_IMAGE_ENTRY_NAME "hybrid_code_image_entry"

/* Log levels of HybridCodeImageContext.log. */
#define HYBRID_CODE_IMAGE_LOG_INFO 0
#define HYBRID_CODE_IMAGE_LOG_WARNING 1
#define HYBRID_CODE_IMAGE_LOG_ERROR 2

typedef struct HybridCodeImageContext {
  uint32_t abiVersion;   /* HYBRID_CODE_IMAGE_ABI_VERSION */
  uint32_t structSize;   /* sizeof(HybridCodeImageContext) as the loader was built */
  const char* imageName; /* UTF-8, NUL-terminated */
  /* Writes one line (UTF-8, NUL-terminated) to the engine log at the given level. */
  void (*log)(int level, const char* text);
} HybridCodeImageContext;

typedef int (*HybridCodeImageEntry)(const HybridCodeImageContext* context);

#ifdef __cplusplus
}
#endif

#endif
