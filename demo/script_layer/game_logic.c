/* The demo's game logic: the code image the launcher loads after its update. Release 1 is an
 * ABI-1 image that only says it runs. Release 2 is an ABI-2 image: through the bridge's table it
 * registers its texts, version and ids, a bundle manager (its scripts and its UI templates), the
 * texture scaler and the crash-report switch, starts its Lua half (lua_half.c), and at each entry
 * into the initial scene it keeps its resources' manifest, has its Lua half open the shell, asks
 * the platform for a picture, prints the size it got and, without a terminal to press keys on,
 * quits the game. Through the script table it offers the network diagnosis its
 * entry points: BaseDefine's address lists (from the build configuration) and NetTestHelper's
 * game-server test (a TCP connection to each address, on a thread of its own). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "player/code/CodeImageAbi.h"

#ifndef DEMO_RELEASE
#error "DEMO_RELEASE names the release being built"
#endif

#define STR2(x) #x
#define STR(x) STR2(x)

/* Filler that differs a little between releases, so that the two images make a realistic patch. */
static const char release_notes[] =
    "demo game logic, release " STR(DEMO_RELEASE) ": the launcher patched and loaded this code image.";

static void say(const HybridCodeImageContext* context, const char* line) {
  if (context->log) context->log(HYBRID_CODE_IMAGE_LOG_INFO, line);
  printf("%s (%s)\n", line, context->imageName ? context->imageName : "?");
  fflush(stdout);
}

#if DEMO_RELEASE >= 2
#include "bridge/ScriptBridgeAbi.h"
#include "game_server_test.h"
#include "lua_half.h"
#include "player/code/ScriptEntryAbi.h"

__attribute__((visibility("default"))) const uint32_t hybrid_code_image_abi = HYBRID_CODE_IMAGE_ABI_VERSION;

static const HybridBridgeApi* api = NULL;
static char text[256];

/* The demo's texts: the few the dialogs and the shell show, the others as "<key>" in brackets; a
   real game looks them up in its tables. */
static const char* const texts[][2] = {
    {"gentle_tips", "Notice"},
    {"Contact_Official", "Contact us"},
    {"clear_res", "Repair the game? Its downloaded resources are fetched again and the game restarts."},
    {"self_repair", "Repair"},
    {"yes", "Yes"},
    {"no", "No"},
};
static const char* get_string(void* user, const char* key) {
  for (size_t i = 0; key && i < sizeof texts / sizeof texts[0]; ++i)
    if (strcmp(texts[i][0], key) == 0) return texts[i][1];
  snprintf(text, sizeof text, "%s[%s]", (const char*)user, key ? key : "");
  return text;
}
static const char* get_version(void* user, const char* unused) {
  (void)user, (void)unused;
  return "demo-" STR(DEMO_RELEASE);
}
static const char* get_user_id(void* user, const char* unused) {
  (void)user, (void)unused;
  return "10001";
}
static const char* get_device_id(void* user, const char* unused) {
  (void)user, (void)unused;
  return "demo-device";
}
static int get_server_id(void* user) {
  (void)user;
  return 1;
}
static int crash_reports_on(void* user) {
  (void)user;
  return 1;
}

/* The scaler: the base's own bilinear scale. */
static void scale(void* user, HybridTexture* texture, int width, int height) {
  (void)user;
  api->bilinearScale(texture, width, height);
}

/* The bundle manager: bundles of the persistent data folder by name for the Lua manager, and the
   UI templates from the script bundle, kept open for the game's life. */
#define DEMO_SCRIPT_BUNDLE "demo_scripts.orvbundle"
static HybridBundle* last_bundle = NULL;
static HybridBundle* ui_bundle = NULL;
static HybridBundle* get_bundle(void* user, const char* name) {
  (void)user;
  if (last_bundle) api->releaseBundle(last_bundle);
  last_bundle = api->openBundle(name);
  /* A second reference: the one returned passes to the bridge. */
  return last_bundle ? api->openBundle(name) : NULL;
}
static void unload_bundle(void* user, const char* name) {
  (void)user, (void)name;
  if (last_bundle) api->releaseBundle(last_bundle);
  last_bundle = NULL;
}
static HybridAsset* get_asset(void* user, const char* name, int type) {
  (void)user, (void)type;
  if (!ui_bundle) ui_bundle = api->openBundle(DEMO_SCRIPT_BUNDLE);
  return ui_bundle ? api->bundleLoadAsset(ui_bundle, name) : NULL;
}

/* The script layer's resources: a real game downloads them and writes their manifest; the demo
   writes the manifest alone, at each entry, and says whether it found one (a repair deletes it). */
static void keep_resource_manifest(void) {
  char path[1024];
  snprintf(path, sizeof path, "%s/res_2022_3.62/manifest_", api->persistentDataPath());
  FILE* existing = fopen(path, "rb");
  if (existing) {
    fclose(existing);
    printf("script layer: resource manifest present\n");
  } else {
    FILE* out = fopen(path, "wb");
    if (out) {
      fputs("demo resources of release " STR(DEMO_RELEASE) "\n", out);
      fclose(out);
    }
    printf("script layer: resource manifest %s\n", out ? "written (resources fetched)" : "cannot be written");
  }
  fflush(stdout);
}

static void picked(void* user, const char* path, int width, int height) {
  (void)user;
  if (path && *path) {
    snprintf(text, sizeof text, "picked picture: %d x %d", width, height);
  } else {
    snprintf(text, sizeof text, "picked picture: none");
  }
  printf("%s\n", text);
  fflush(stdout);
  /* The demo's work is done; with a terminal (also one the player scripts its keys on) the player
     waits for q instead. */
  if (!isatty(STDIN_FILENO)) api->quitGame();
}

static void on_entry(void* user) {
  (void)user;
  printf("script layer entered the initial scene\n");
  fflush(stdout);
  keep_resource_manifest();
  demo_lua_entered();
  api->refreshAttStatus();
  api->pickImage(picked, NULL);
}

/* BaseDefine's lists: build settings holding a list of texts (one per line from readBuildText). */
static const HybridScriptApi* script = NULL;

static int list_from_setting(const char* key, HybridTextListAdd add, void* list) {
  int length = script->readBuildText(key, NULL, 0);
  if (length < 0) return 0;
  char* text = malloc((size_t)length + 1);
  if (!text) return 0;
  script->readBuildText(key, text, (size_t)length + 1);
  for (char *line = text, *end; *line; line = end + 1) {
    end = strchr(line, '\n');
    if (!end) end = line + strlen(line);
    char saved = *end;
    *end = '\0';
    add(list, line);
    if (!saved) break;
  }
  free(text);
  return 1;
}
static int sso_urls(void* user, HybridTextListAdd add, void* list) {
  (void)user;
  return list_from_setting("ssoBaseUrls", add, list);
}
static int cdn_urls(void* user, HybridTextListAdd add, void* list) {
  (void)user;
  return list_from_setting("demoServerCdnUrls", add, list);
}
static int game_urls(void* user, HybridTextListAdd add, void* list) {
  (void)user;
  return list_from_setting("demoServerGameUrls", add, list);
}

static int register_entry_points(const HybridCodeImageContext* context) {
  script = (const HybridScriptApi*)context->getInterface(HYBRID_SCRIPT_INTERFACE);
  if (!script || script->version < 1 || script->structSize < sizeof(HybridScriptApi)) return 2;
  /* The name base code finds this image's classes by (the build setting scriptImageName). */
  const char* image = "GameLogic";
  int failed = 0;
  failed |= script->registerTextList(image, "BaseDefine", "GetServerSSOUrls", sso_urls, NULL);
  failed |= script->registerTextList(image, "BaseDefine", "GetServerCDNUrls", cdn_urls, NULL);
  failed |= script->registerTextList(image, "BaseDefine", "SERVER_GAME_URL_LIST", game_urls, NULL);
  failed |=
      script->registerTestStart(image, "NetTestHelper", "StartRPCNetTest", game_server_test_start, NULL);
  failed |= script->registerAction(image, "NetTestHelper", "StopRPCNetTest", game_server_test_stop, NULL);
  return failed ? 3 : 0;
}

static int register_slots(const HybridCodeImageContext* context) {
  static HybridBundleManager bundles;
  api = (const HybridBridgeApi*)context->getInterface(HYBRID_BRIDGE_INTERFACE);
  if (!api || api->version < 1 || api->structSize < sizeof(HybridBridgeApi)) return 2;
  memset(&bundles, 0, sizeof bundles);
  bundles.structSize = sizeof bundles;
  bundles.getBundle = get_bundle;
  bundles.unloadBundle = unload_bundle;
  bundles.getAsset = get_asset;
  int failed = 0;
  failed |= api->setTextFunction("GetString", get_string, (void*)"text");
  failed |= api->setTextFunction("GetString2", get_string, (void*)"text2");
  failed |= api->setTextFunction("GetVersion", get_version, NULL);
  failed |= api->setTextFunction("GetUserId", get_user_id, NULL);
  failed |= api->setTextFunction("GetDeviceId", get_device_id, NULL);
  failed |= api->setIntFunction("GetServerId", get_server_id, NULL);
  failed |= api->setIntValue("GetSupportFirebase", crash_reports_on, NULL, NULL);
  failed |= api->setTextureScaler(scale, NULL);
  failed |= api->setBundleManager(&bundles);
  if (failed) return 3;
  if (register_entry_points(context) != 0) return 5;
  if (demo_lua_start(context) != 0) return 4;
  context->addEntryHook(on_entry, NULL);
  return 0;
}
#endif

__attribute__((visibility("default"))) int hybrid_code_image_entry(const HybridCodeImageContext* context) {
  if (!context || context->abiVersion < 1) return 1;
  say(context, "script layer release " STR(DEMO_RELEASE) " running");
  (void)release_notes;
#if DEMO_RELEASE >= 2
  if (context->abiVersion < 2 || context->structSize < sizeof(HybridCodeImageContext)) return 1;
  return register_slots(context);
#else
  return 0;
#endif
}
