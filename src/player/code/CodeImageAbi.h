/*
 * The entry point of a code image, as the code-image loader (CodeImageLoader.h) calls it.
 * Plain C so that images can be built by any toolchain for the target machine.
 *
 * A code image is a shared object for the machine and ABI the player was built for (on the
 * desktop an ELF 64-bit ET_DYN object, x86-64 or AArch64). It exports one function:
 *
 *   extern "C" int hybrid_code_image_entry(const HybridCodeImageContext* context);
 *
 * and says which version of the context it was built for by exporting
 *
 *   extern "C" const uint32_t hybrid_code_image_abi;   (HYBRID_CODE_IMAGE_ABI_VERSION)
 *
 * An image without that symbol is an ABI-1 image: it gets a context of ABI 1 (the first four
 * fields, abiVersion 1). An image asking for a version this loader does not offer is refused.
 *
 * The loader calls the entry once, on the main thread, right after loading the image. It returns
 * 0 when the image set itself up and any other value when it failed; it must not throw or unwind
 * into the loader. `context` and `imageName` are valid only during the call; the function
 * pointers may be kept for the life of the process. `log` may be called from any thread; every
 * other function, and every function of an interface table, only on the main thread. Images are
 * never unloaded. The same definition is written down in docs/code-images.md.
 *
 * Growing the context: fields are only ever appended, each new set with a new version;
 * structSize tells an image how much of the context it was given.
 */
#ifndef HYBRID_PLAYER_CODE_CODE_IMAGE_ABI_H
#define HYBRID_PLAYER_CODE_CODE_IMAGE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HYBRID_CODE_IMAGE_ABI_VERSION 2u
#define HYBRID_CODE_IMAGE_ENTRY_NAME "hybrid_code_image_entry"
#define HYBRID_CODE_IMAGE_ABI_SYMBOL "hybrid_code_image_abi"

/* Log levels of HybridCodeImageContext.log. */
#define HYBRID_CODE_IMAGE_LOG_INFO 0
#define HYBRID_CODE_IMAGE_LOG_WARNING 1
#define HYBRID_CODE_IMAGE_LOG_ERROR 2

typedef struct HybridCodeImageContext {
  uint32_t abiVersion;   /* the version this context is: 1, or HYBRID_CODE_IMAGE_ABI_VERSION */
  uint32_t structSize;   /* bytes of this context the image may read */
  const char* imageName; /* UTF-8, NUL-terminated */
  /* Writes one line (UTF-8, NUL-terminated) to the engine log at the given level. */
  void (*log)(int level, const char* text);

  /* ---- ABI 2 ---- */
  /* The interface table registered under `name` (for example "hybrid.bridge"), or NULL when
     there is none. Every table starts with uint32_t version and uint32_t structSize and only
     grows at its end. */
  const void* (*getInterface)(const char* name);
  /* Adds a hook run each time the game enters its initial scene (its script host starting), the
     first entry and every restart; hooks run in the order they were added. */
  void (*addEntryHook)(void (*hook)(void* user), void* user);
} HybridCodeImageContext;

/* The size of an ABI-1 context: the fields up to and including `log`. */
#define HYBRID_CODE_IMAGE_CONTEXT_SIZE_V1 offsetof(HybridCodeImageContext, getInterface)

typedef int (*HybridCodeImageEntry)(const HybridCodeImageContext* context);

#ifdef __cplusplus
}
#endif

#endif
