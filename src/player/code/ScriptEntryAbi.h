/*
 * The script layer's entry points as code images offer them: the C table "hybrid.script" that an
 * ABI-2 image gets from its context (context->getInterface(HYBRID_SCRIPT_INTERFACE)).
 *
 * Base code that must call into the script layer (the network diagnosis asks for address lists
 * and runs the game-server test) finds a member of a script-layer class by image, class and member
 * name. An image registers such members here, each in one of three shapes:
 *   - a text-list getter: gives a list of texts, or none;
 *   - a test start: runs a test over a list of texts and reports one result per entry, later,
 *     from any thread;
 *   - an action: takes and gives nothing.
 * It also reads texts of the build configuration (readBuildText).
 *
 * Rules (also in docs/code-images.md):
 * - Main thread only, for every function of the table and every registered callback, except the
 *   result function that a test start is handed: that one may be called from any thread, at any
 *   time; results of a test that has been superseded (the same member started again) or whose
 *   index is out of range are dropped.
 * - Texts are UTF-8 and NUL-terminated. Names handed to the table are copied. The texts a test
 *   start is given are valid only during that call. A text-list getter hands each entry to `add`,
 *   which copies it at once.
 * - `user` pointers and callbacks are kept until the same member is registered again.
 * - Functions returning int give 0 on success and -1 when refused (an empty name, a NULL
 *   callback); the reason goes to the engine log.
 * - The table only grows at its end; check structSize before using a later field.
 */
#ifndef HYBRID_PLAYER_CODE_SCRIPT_ENTRY_ABI_H
#define HYBRID_PLAYER_CODE_SCRIPT_ENTRY_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HYBRID_SCRIPT_INTERFACE "hybrid.script"
#define HYBRID_SCRIPT_API_VERSION 1u

/* Copies one entry into the list being built. */
typedef void (*HybridTextListAdd)(void* list, const char* text);
/* Calls add(list, text) once per entry, in order. Returns 1 when it gave a list (possibly
   empty) and 0 for none. */
typedef int (*HybridTextListGetter)(void* user, HybridTextListAdd add, void* list);
/* One result of a test: the entry's index and 1 for success, 0 for failure. Any thread. */
typedef void (*HybridTestResult)(void* token, int index, int success);
/* Starts a test over `count` texts; each result goes to result(token, index, success). */
typedef void (*HybridTestStart)(void* user, const char* const* texts, int count, HybridTestResult result,
                                void* token);
typedef void (*HybridEntryAction)(void* user);

typedef struct HybridScriptApi {
  uint32_t version;    /* HYBRID_SCRIPT_API_VERSION */
  uint32_t structSize; /* sizeof(HybridScriptApi) as the base was built */

  /* The member `memberName` of class `className` of image `imageName`: the name the image goes
     by in the script layer (the build setting "scriptImageName" names the main image; the hybrid
     data names no images, so the loader's context->imageName is not that name). */
  int (*registerTextList)(const char* imageName, const char* className, const char* memberName,
                          HybridTextListGetter fn, void* user);
  int (*registerTestStart)(const char* imageName, const char* className, const char* memberName,
                           HybridTestStart fn, void* user);
  int (*registerAction)(const char* imageName, const char* className, const char* memberName,
                        HybridEntryAction fn, void* user);

  /* The build configuration's value of `key` as text: a text as it is, a list of texts as its
     entries one per line ("\n" after each). Copies at most size - 1 bytes and a NUL into buffer
     (buffer may be NULL when size is 0) and returns the whole text's length in bytes, or -1 when
     the key is absent, holds another kind of value or is one of the build's secrets. */
  int (*readBuildText)(const char* key, char* buffer, size_t size);
} HybridScriptApi;

#ifdef __cplusplus
}
#endif

#endif
