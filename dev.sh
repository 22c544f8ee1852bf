#!/usr/bin/env bash
# The project's commands. Each one installs the Debian packages it needs, configures, builds
# and runs, so that it works on a fresh Debian 12 machine.
#   ./dev.sh run                 the main job: the end-to-end demo on loopback
#   ./dev.sh test                build and run every test (sanitizers on)
#   ./dev.sh bench               optimised build, then the benchmark table
#   ./dev.sh fuzz TARGET SECONDS open-ended fuzzing of one fuzz target with libFuzzer
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

# llvm-16 brings the llvm-symbolizer that names the source lines in sanitizer reports.
PACKAGES=(build-essential cmake ninja-build pkg-config ccache clang-16 libclang-rt-16-dev llvm-16
  libcurl4-openssl-dev libssl-dev libbz2-dev nlohmann-json3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev libdivsufsort-dev libpng-dev libturbojpeg0-dev libc-ares-dev
  libopenexr-dev nginx openssl curl python3)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_build() { # dir, cmake args...
  local dir=$1; shift
  # clang 16: g++ 12 miscompiles temporaries in co_await expressions, which the routines rely on,
  # and clang 14 crashes splitting some of the launcher's coroutines when optimising.
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

cmd=${1:-}
case "$cmd" in
  test)
    install_packages
    configure_build build/test -DCMAKE_BUILD_TYPE=Debug -DHYBRID_SANITIZE=ON
    (cd build/test && ctest --output-on-failure -j "$JOBS")
    # Threaded code is checked again under ThreadSanitizer.
    configure_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYBRID_TSAN=ON
    (cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$JOBS" -L threads)
    ;;
  run)
    install_packages
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DHYBRID_TESTS=OFF
    # The render effects' demo frame, with and without bloom.
    mkdir -p build/release/frames
    render_frame() { # name, effects
      build/release/tools/hybrid-render/hybrid-render --size 960x540 --effects "$2" \
        --out "build/release/frames/$1.png" --exr "build/release/frames/$1.exr"
      echo "rendered build/release/frames/$1.png (effects $2)"
    }
    render_frame frame-bloom bloom,grab,water
    render_frame frame-plain grab,water
    exec "$ROOT/tools/demo.sh" "$ROOT/build/release" "${@:2}"
    ;;
  bench)
    install_packages
    configure_build build/bench -DCMAKE_BUILD_TYPE=Release -DHYBRID_TESTS=OFF -DHYBRID_BENCH=ON
    exec "$ROOT/build/bench/bench/hybrid-bench" "${@:2}"
    ;;
  fuzz)
    target=${2:?usage: ./dev.sh fuzz TARGET SECONDS}
    seconds=${3:-60}
    install_packages
    configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYBRID_TESTS=OFF -DHYBRID_LIBFUZZER=ON -DHYBRID_SANITIZE=ON
    bin=$(find build/fuzz/fuzz -type f -name "$target" -perm -u+x | head -n1)
    [ -n "$bin" ] || { echo "no fuzz target named $target" >&2; exit 2; }
    mkdir -p "build/fuzz/corpus/$target"
    exec "$bin" -max_total_time="$seconds" "build/fuzz/corpus/$target" "$ROOT/fuzz/corpus/$target"
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
