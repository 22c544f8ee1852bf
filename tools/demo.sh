#!/usr/bin/env bash
# The end-to-end demo: packs release 1 of the demo script layer into the app package and release 2
# onto a CDN tree with a patch from release 1, serves it with hybrid-devserver on loopback, and
# runs the desktop player twice on a fresh persistent folder: the first start takes the patch
# path and runs release 2, the second has nothing to update; a third run ends with the network
# diagnosis against the dev server.
#
#   tools/demo.sh BUILD_DIR [--scenario normal|corrupt-patch|cdn-down|lua-error|forged-release|interrupted-download|repair]
#
# Every release is signed with the demo's release key, and the player requires the signature.
# corrupt-patch: the CDN serves the patch with one byte flipped; the player shows the dialog once
#                and, after "TryAgain", takes the full download.
# cdn-down:      the first CDN root answers 503; every request goes to the second root.
# lua-error:     the script layer's Lua half raises a Lua error once it started; player.log shows
#                it with its traceback and title, and the game goes on.
# interrupted-download: release 2 is large and has no patch, and the CDN sends 4 MiB/s; the first
#                start is killed during the full download, and the second asks only for the rest
#                (the dev server's log shows the range).
# forged-release: after the first start installed release 2, the CDN serves a release 3 packed
#                with the data key but signed with another key: the second start refuses it with
#                its dialog and report and keeps release 2.
# repair:        the game is kept running and its shell used with scripted keys: the welcome box,
#                the age notice, the overlay's repair button, "yes" (the resources' manifest is
#                deleted, the launcher goes straight to scene entry, the script layer starts its
#                Lua state and screens again), then q.
set -euo pipefail

BUILD=$(cd "${1:?usage: tools/demo.sh BUILD_DIR [--scenario NAME]}" && pwd)
shift
SCENARIO=normal
while [ $# -gt 0 ]; do
  case "$1" in
    --scenario) SCENARIO=${2:?--scenario needs a name}; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$SCENARIO" in normal|corrupt-patch|cdn-down|lua-error|forged-release|interrupted-download|repair) ;; *) echo "unknown scenario $SCENARIO" >&2; exit 2 ;; esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PACK=$BUILD/tools/hybrid-pack/hybrid-pack
SERVER=$BUILD/tools/hybrid-devserver/hybrid-devserver
PLAYER=$BUILD/tools/hybrid-player/hybrid-player
HYBRID_ID=demo_hybrid
WORK=$BUILD/demo-run
SECRETS=$BUILD/demo-secrets   # kept between runs: the demo's own keys, never committed
STATE=$BUILD/demo-devserver   # kept between runs: the dev server's CA
PORT1=${DEMO_PORT1:-9441}
PORT2=${DEMO_PORT2:-9443}

for tool in "$PACK" "$SERVER" "$PLAYER"; do
  [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK" "$SECRETS" "$STATE"

# The build's secrets: generated at the first run, kept private to this build folder.
if [ ! -f "$SECRETS/keys.json" ]; then
  umask 077
  alphabet=$(python3 -c 'import random,string; c=list(string.digits+string.ascii_letters); random.shuffle(c); print("".join(c[:57]))')
  identity=$(openssl rand -hex 8)
  printf '{"dataKey": "%s", "dataIV": "%s", "identityKey": "%s", "digitAlphabet": "%s"}\n' \
    "$(openssl rand -base64 32)" "$(openssl rand -base64 16)" "$identity" "$alphabet" >"$SECRETS/keys.json"
  umask 022
fi

# The key that signs the demo's releases, made at the first run; the player is given its public half.
[ -f "$SECRETS/release.key" ] || "$PACK" keygen --out "$SECRETS/release.key" >/dev/null

# The dev server's CA, made on its first run.
CA=$("$SERVER" --state "$STATE" --print-ca)

# The application folder: build configuration, resources and package.
APP=$WORK/app
mkdir -p "$APP/resources" "$APP/package"
cp -r "$ROOT/resources/Text" "$APP/resources/Text"
cp "$ROOT/demo/content/runtime_data.json" "$APP/resources/RuntimeData.json"
# The app's built-in dialog templates: the repair dialog and the age notice.
TEMPLATES=$ROOT/demo/content/templates
cp "$TEMPLATES/GameMessageBox.json" "$TEMPLATES/GameReportMessageBox.json" "$APP/resources/"
python3 - "$SECRETS/keys.json" "$CA" "$PORT1" "$PORT2" "$SECRETS/release.key.pub" >"$APP/build_config.json" <<'PY'
import json, secrets, sys, uuid
keys = json.load(open(sys.argv[1]))
keys["releasePublicKey"] = open(sys.argv[5]).read().strip()
keys["resumeFullDownload"] = True
# The support tenant's keys (secrets of the build): a stand-in tenant for the demo.
keys.setdefault("supportAppKey", "demotenant_app_" + secrets.token_hex(16))
keys.setdefault("supportDomain", "demotenant.support.invalid")
keys.setdefault("supportAndroidAppId", "demotenant_platform_" + str(uuid.uuid4()))
p1, p2 = sys.argv[3], sys.argv[4]
urls = [f"https://127.0.0.1:{p1}/api2/"] + [f"https://127.0.0.{i}:{p2}/api2/" for i in (2, 3, 4)] + [f"https://127.0.0.1:{p1}/api2/"]
keys.update({"ssoBaseUrls": urls, "caFile": sys.argv[2]})
# The script layer's main image and the lists its BaseDefine gives the network diagnosis.
keys.update({"scriptImageName": "GameLogic",
             "demoServerCdnUrls": [f"https://127.0.0.1:{p1}/cdn", f"https://127.0.0.2:{p2}/cdn"],
             "demoServerGameUrls": [f"127.0.0.1:{p1}", f"127.0.0.2:{p2}"]})
print(json.dumps(keys, indent=1))
PY

# The two releases of the script layer: a metadata image and the code image each.
CONTENT=$WORK/content
mkdir -p "$CONTENT"
for r in 1 2 3; do
  printf 'metadata of the demo game logic, release %s\n' "$r" >"$CONTENT/meta_r$r.txt"
  # A large release 2 for the interrupted download: 48 MiB more of metadata.
  [ "$SCENARIO" = interrupted-download ] && [ "$r" = 2 ] && head -c 50331648 /dev/urandom >>"$CONTENT/meta_r$r.txt"
  "$PACK" metadata --name GameLogic --body "$CONTENT/meta_r$r.txt" --out "$CONTENT/GameLogic_r$r.meta"
  # Release 3 exists only as the forger's: release 1's code under a new number.
  so=$r; [ "$r" = 3 ] && so=1
  cp "$BUILD/demo/game_logic_r$so.so" "$CONTENT/game_logic_r$r.so"
  printf '{"hybridID": "%s", "version": %s, "metadataImages": ["GameLogic_r%s.meta"], "codeImages": [{"file": "game_logic_r%s.so", "name": "GameLogic"}]}\n' \
    "$HYBRID_ID" "$r" "$r" "$r" >"$CONTENT/release$r.json"
done

echo "== packing release 1 into the app package"
"$PACK" build --release "$CONTENT/release1.json" --config "$APP/build_config.json" --out "$WORK/release1" \
  --history "$WORK/history" --package-out "$APP/package" --sign "$SECRETS/release.key"
echo "== packing release 2 onto the CDN, with a patch from release 1, signed"
"$PACK" build --release "$CONTENT/release2.json" --config "$APP/build_config.json" --out "$WORK/cdn" \
  --history "$WORK/history" --sign "$SECRETS/release.key"
"$PACK" bundle --out "$APP/package/hybrid_initial.orvbundle" --scene "InitialScene=$ROOT/demo/content/InitialScene.json"
# The Lua scripts of the script layer's release 2 and its UI templates (message box, toast, the
# shell's overlay), shipped in the app package; the switch turns the demo's Lua error on.
raise=false
[ "$SCENARIO" = lua-error ] && raise=true
printf 'return { raiseLuaError = %s }\n' "$raise" >"$CONTENT/switches.lua"
"$PACK" bundle --out "$APP/package/demo_scripts.orvbundle" --text-dir "lua2/=$ROOT/demo/lua" \
  --text "lua2/demo/switches.lua=$CONTENT/switches.lua" --template "MessageBox=$TEMPLATES/MessageBox.json" \
  --template "ToastUI=$TEMPLATES/ToastUI.json" --template "GameUI=$TEMPLATES/GameUI.json"

FAULTS=()
case "$SCENARIO" in
  corrupt-patch)
    patch=$(ls "$WORK/cdn/android/$HYBRID_ID/patch" | grep -v __list | head -n1)
    FAULTS=(--corrupt "android/$HYBRID_ID/patch/$patch") ;;
  cdn-down)
    FAULTS=(--cdn-down "https://127.0.0.1:$PORT1/cdn") ;;
  interrupted-download)
    : >"$WORK/cdn/android/$HYBRID_ID/patch/__list"  # no patch: the full download
    FAULTS=(--cdn-rate 4194304) ;;
esac

echo "== starting hybrid-devserver"
"$SERVER" --state "$STATE" --cdn-root "$WORK/cdn" --listen "127.0.0.1:$PORT1" --listen "127.0.0.2:$PORT2" \
  --listen "127.0.0.3:$PORT2" --listen "127.0.0.4:$PORT2" "${FAULTS[@]}" >"$WORK/devserver.log" 2>&1 &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true; wait $SERVER_PID 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  curl -s --cacert "$CA" -X POST "https://127.0.0.1:$PORT1/api2/ssoGetIp" >/dev/null 2>&1 && break
  kill -0 $SERVER_PID 2>/dev/null || { cat "$WORK/devserver.log" >&2; exit 1; }
  sleep 0.1
done

count_reports() {
  curl -s --cacert "$CA" "https://127.0.0.1:$PORT1/reports" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'
}
REPORTS_BEFORE=$(count_reports)

DATA=$WORK/data
run_player() {
  "$PLAYER" --app "$APP" --data "$DATA" --auto-retry 2 --timeout 180 "$@"
}
if [ "$SCENARIO" = repair ]; then
  # Keys, each once the screen has settled: Play on the welcome box, OK on the age notice, the
  # overlay's Repair, Yes on the repair dialog; after the restart Later on the new welcome box; q.
  echo "== first start, the game kept running, its shell used with scripted keys"
  run_player --max-dialogs 6 --keep-running 120 --press 11122q
  echo "== the resources' manifest after the repair: $(cat "$DATA/res_2022_3.62/manifest_" 2>/dev/null || echo none)"
elif [ "$SCENARIO" = corrupt-patch ]; then
  echo "== first start on a fresh persistent folder, the patch damaged on the CDN: its dialog, then the full download"
  run_player --max-dialogs 6
elif [ "$SCENARIO" = interrupted-download ]; then
  echo "== first start: the player is killed during the full download of release 2 (the CDN sends 4 MiB/s)"
  # The player itself in the background (not the function, whose subshell a kill would miss).
  "$PLAYER" --app "$APP" --data "$DATA" --auto-retry 2 --timeout 180 --max-dialogs 6 >"$WORK/first-start.log" 2>&1 &
  PLAYER_PID=$!
  part=""
  for _ in $(seq 1 300); do
    part=$(ls "$DATA"/"${HYBRID_ID}"_cld.*.part 2>/dev/null | head -n1 || true)
    [ -n "$part" ] && [ "$(stat -c %s "$part")" -gt 16777216 ] && break
    sleep 0.1
  done
  kill -9 "$PLAYER_PID" 2>/dev/null || true
  wait "$PLAYER_PID" 2>/dev/null || true
  [ -n "$part" ] || { cat "$WORK/first-start.log" >&2; echo "no partial download appeared" >&2; exit 1; }
  echo "== killed; the partial file $(basename "$part") holds $(stat -c %s "$part") bytes (with its header line)"
  echo "== second start: only the rest of the data is asked for"
  run_player --max-dialogs 6
  echo "== the dev server's log of the data requests:"
  grep "/cdn/android/$HYBRID_ID/h " "$WORK/devserver.log" || true
else
  echo "== first start on a fresh persistent folder ($SCENARIO)"
  run_player --max-dialogs 6
fi
if [ "$SCENARIO" = forged-release ]; then
  echo "== a forger with the data key packs release 3 and signs it with a key of their own"
  "$PACK" keygen --out "$WORK/forger.key" >/dev/null
  cp -r "$WORK/history" "$WORK/forged-history"
  "$PACK" build --release "$CONTENT/release3.json" --config "$APP/build_config.json" --out "$WORK/forged" \
    --history "$WORK/forged-history" --sign "$WORK/forger.key" >/dev/null
  rm -rf "$WORK/cdn/android/$HYBRID_ID"
  cp -r "$WORK/forged/android/$HYBRID_ID" "$WORK/cdn/android/$HYBRID_ID"
  before=$(md5sum <"$DATA/${HYBRID_ID}_cld")
  echo "== second start: the CDN serves the forged release 3; the player refuses it"
  status=0
  run_player --max-dialogs 2 || status=$?
  after=$(md5sum <"$DATA/${HYBRID_ID}_cld")
  echo "== the player stopped at its dialog (status $status); refused: $(grep -m1 'release refused' "$DATA/player.log" | sed 's/^\[[A-Za-z]*\] //')"
  if [ "$before" = "$after" ]; then echo "== the local pair is still release 2"; else echo "== the local data changed!" >&2; exit 1; fi
else
  echo "== second start: nothing to update"
  run_player --max-dialogs 6
fi
echo "== network diagnosis: the player stands in for the script layer (SSO, CDN tester, game servers)"
run_player --max-dialogs 6 --diagnose

echo "== error reports received by the dev server during this demo: $(($(count_reports) - REPORTS_BEFORE))"
if [ "$SCENARIO" = lua-error ]; then
  echo "== the Lua error as player.log shows it (first start):"
  grep -m1 -A6 'System.NullReferenceException' "$DATA/player.log" || true
  grep -m1 'crash report: ' "$DATA/player.log" || true
fi
echo "== player log: $DATA/player.log; dev server log: $WORK/devserver.log"
