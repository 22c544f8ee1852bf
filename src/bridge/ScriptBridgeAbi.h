/*
 * The bridge as code images see it: the C table "hybrid.bridge" that an ABI-2 image gets from
 * its context (context->getInterface(HYBRID_BRIDGE_INTERFACE)). Through it the script layer fills
 * GlobalBridge's slots by their names, lends its bundle manager and texture scaler, and uses a
 * few services of the base (textures, bundles, picture picking, quitting, URLs).
 *
 * Rules (also in docs/code-images.md):
 * - Main thread only, every function and every callback.
 * - Texts are UTF-8 and NUL-terminated. A text handed to the bridge is copied before the call
 *   returns. A text a callback returns is copied right after it returns; it must stay valid
 *   until then (a static buffer of the image is fine) and may be NULL for "".
 * - `user` pointers and callbacks are kept until the slot is set again; images are never
 *   unloaded, so they stay valid. Passing a NULL callback empties the slot.
 * - Handles: a HybridTexture is valid only during the call that hands it over. A HybridBundle
 *   or HybridAsset returned by the bridge is the caller's until it gives it back with
 *   releaseBundle / releaseAsset, or hands it to the bridge as a callback's result (which passes
 *   it over).
 * - Functions that return int give 0 on success and -1 when refused (an unknown slot name, a
 *   slot of another kind, a bad argument); the reason goes to the engine log.
 * - The table only grows at its end; check structSize before using a later field.
 */
#ifndef HYBRID_BRIDGE_SCRIPT_BRIDGE_ABI_H
#define HYBRID_BRIDGE_SCRIPT_BRIDGE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HYBRID_BRIDGE_INTERFACE "hybrid.bridge"
#define HYBRID_BRIDGE_API_VERSION 1u

/* Asset types of getAsset, as the engine numbers them. */
#define HYBRID_ASSET_TEXT 1
#define HYBRID_ASSET_SCENE 2
#define HYBRID_ASSET_OBJECT_TEMPLATE 3
#define HYBRID_ASSET_TEXTURE 4
#define HYBRID_ASSET_SHADER 5
#define HYBRID_ASSET_FONT 6
#define HYBRID_ASSET_CAMERA 7
#define HYBRID_ASSET_MATERIAL 8

typedef struct HybridTexture HybridTexture;
typedef struct HybridBundle HybridBundle;
typedef struct HybridAsset HybridAsset;

/* (arg) -> text for "GetString", "GetString2", "GetStringFromResource", "GetSHA256Hash";
   () -> text (arg NULL) for "GetUserId", "GetVersion", "GetDeviceId", "GetFeedUrl". */
typedef const char* (*HybridTextFunction)(void* user, const char* arg);
/* "GetLanguage", "GetServerId". */
typedef int (*HybridIntFunction)(void* user);
/* "PM_DestroyAll", "SNC_DestoryAll", "GMW_DestroyAll" (both NULL), "SNC_VKLoginFinish" (first),
   "PostAppsFlyerData" (both). */
typedef void (*HybridAction)(void* user, const char* first, const char* second);
/* Value slots: bool ones ("ArabDisplay", "UseConfirm2", "UsePay2", "GetSupportFirebase") as 0/1,
   "AttStatus" as its number; text ones ("AFConversionData", "AFConversionData2"). */
typedef int (*HybridIntGetter)(void* user);
typedef void (*HybridIntSetter)(void* user, int value);
typedef const char* (*HybridTextGetter)(void* user);
typedef void (*HybridTextSetter)(void* user, const char* value);
/* "BilinearScaleTexture". */
typedef void (*HybridTextureScaler)(void* user, HybridTexture* texture, int newWidth, int newHeight);
/* The answer of pickImage: the chosen path and the loaded picture's size (0 x 0 when it could
   not be loaded). */
typedef void (*HybridImagePicked)(void* user, const char* path, int width, int height);

/* The script layer's bundle manager. The bridge copies the struct; `user` goes to every call.
   Any callback may be NULL (then the call does nothing or gives none). */
typedef struct HybridBundleManager {
  uint32_t structSize; /* sizeof(HybridBundleManager) as the image was built */
  void* user;
  HybridAsset* (*getAsset)(void* user, const char* name, int type);
  HybridBundle* (*getBundle)(void* user, const char* bundle);
  void (*unloadBundle)(void* user, const char* bundle);
  /* The sprite's scene object, by name. */
  void (*updateAtlasCount)(void* user, int flag, const char* atlasName, const char* spriteObjectName);
  void (*updateAtlasCountByName)(void* user, int flag, const char* atlasName, const char* spriteName);
} HybridBundleManager;

typedef struct HybridBridgeApi {
  uint32_t version;    /* HYBRID_BRIDGE_API_VERSION */
  uint32_t structSize; /* sizeof(HybridBridgeApi) as the bridge was built */

  int (*setTextFunction)(const char* slot, HybridTextFunction fn, void* user);
  int (*setIntFunction)(const char* slot, HybridIntFunction fn, void* user);
  int (*setAction)(const char* slot, HybridAction fn, void* user);
  int (*setIntValue)(const char* slot, HybridIntGetter get, HybridIntSetter set, void* user);
  int (*setTextValue)(const char* slot, HybridTextGetter get, HybridTextSetter set, void* user);
  int (*setTextureScaler)(HybridTextureScaler fn, void* user);
  /* NULL empties the slot. */
  int (*setBundleManager)(const HybridBundleManager* manager);

  int (*textureWidth)(const HybridTexture* texture);
  int (*textureHeight)(const HybridTexture* texture);
  /* width x height x 4 bytes of RGBA8, rows top to bottom. */
  uint8_t* (*texturePixels)(HybridTexture* texture);
  int (*textureReallocate)(HybridTexture* texture, int width, int height);
  /* The base's bilinear scale. */
  int (*bilinearScale)(HybridTexture* texture, int newWidth, int newHeight);

  /* A resource bundle file by its plain file name (no folders): the persistent data folder's, or
     else the app package's; NULL when it cannot be opened. */
  HybridBundle* (*openBundle)(const char* fileName);
  HybridAsset* (*bundleLoadAsset)(HybridBundle* bundle, const char* name);
  void (*releaseBundle)(HybridBundle* bundle);
  void (*releaseAsset)(HybridAsset* asset);

  /* Opens the platform's picture chooser; `done` gets the answer in a later frame. */
  void (*pickImage)(HybridImagePicked done, void* user);
  /* GlobalBridge.QuitGame and OpenURL. */
  void (*quitGame)(void);
  void (*openUrl)(const char* url);
  /* BaseDefine_Split.RefreshAttStatus: the platform's tracking authorization into the
     "AttStatus" slot, read back and logged. */
  void (*refreshAttStatus)(void);
  /* The persistent data folder (UTF-8, no trailing slash), where the script layer keeps what it
     downloads: its resources under "res_2022_3.62/" with their manifest "manifest_". Valid for
     the life of the process. */
  const char* (*persistentDataPath)(void);
} HybridBridgeApi;

#ifdef __cplusplus
}
#endif

#endif
