#!/usr/bin/env bash
# The project's commands. Each one installs the Debian packages it needs, configures, builds
# and runs, so that it works on a fresh Debian 12 machine.
#   ./dev.sh run                 the main job: the end-to-end demo on loopback
#   ./dev.sh test                build and run every test (sanitizers on)
#   ./dev.sh bench               optimised build, then the benchmark table
#   ./dev.sh fuzz TARGET SECONDS open-ended fuzzing of one fuzz target with libFuzzer
#   ./dev.sh test-arm64          cross-build for arm64 and run every test under qemu
#   ./dev.sh test-arm64 --page-size BYTES   the same without sanitizers, on pages of that size
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

# llvm-16 brings the llvm-symbolizer that names the source lines in sanitizer reports; nginx and
# tmux serve the end-to-end tests (the CDN over HTTPS, the player on a terminal).
PACKAGES=(build-essential cmake ninja-build pkg-config ccache clang-16 libclang-rt-16-dev llvm-16
  libcurl4-openssl-dev libssl-dev libbz2-dev nlohmann-json3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev libdivsufsort-dev libpng-dev libturbojpeg0-dev libc-ares-dev
  libopenexr-dev nginx tmux openssl curl python3)

# The arm64 target (test-arm64): cross binutils and g++ (for the C and C++ library headers and
# start files clang uses), qemu, pkg-config for arm64, and the :arm64 form of every -dev package
# in PACKAGES, so that a library added there is installed for arm64 too.
ARM64_TOOLS=(binutils-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user qemu-user-binfmt pkgconf:arm64)
arm64_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    [[ $p == *-dev ]] && echo "$p:arm64"
  done
  return 0
}

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() { # package[:arch] (the build machine's architecture when none is given); an
  # architecture-independent package stands for every architecture
  local name=${1%:*} arch=${1##*:}
  [ "$name" = "$1" ] && arch=$(dpkg --print-architecture)
  [ "$(dpkg-query -W -f='${Status}' "$name:$arch" 2>/dev/null)" = "install ok installed" ] ||
    [ "$(dpkg-query -W -f='${Architecture} ${Status}' "$name" 2>/dev/null)" = "all install ok installed" ]
}

install_packages() { # [APT-GET OPTION...] -- PACKAGE...: installs those that are missing
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${options[@]}" "${missing[@]}"
}

# A -dev package that Debian does not mark Multi-Arch: same (libopenexr-dev, for one) cannot sit
# beside its amd64 form. Its arm64 files are unpacked into ARM64_EXTRA_ROOT instead, which the
# toolchain file searches too; its dependencies are installed as usual, and the libraries they
# put in the real root are linked into the unpacked tree, where its own links and CMake files
# look for them.
ARM64_EXTRA_ROOT=$ROOT/build/arm64-deps/root
coinstallable() { # package
  local native arm64
  native=$(apt-cache show --no-all-versions "$1" 2>/dev/null || true)
  arm64=$(apt-cache show --no-all-versions "$1:arm64" 2>/dev/null || true)
  [[ $native == *$'\nArchitecture: all'* || $arm64 == *$'\nMulti-Arch: same'* ]]
}
unpack_arm64() { # package
  local debs=$ROOT/build/arm64-deps/debs libs=/usr/lib/aarch64-linux-gnu
  [ -e "$ROOT/build/arm64-deps/$1.unpacked" ] && return 0
  local deps
  mapfile -t deps < <(apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$1:arm64" | awk '$1 == "Depends:" && $2 !~ /^</ {print $2}')
  install_packages --no-remove -- "${deps[@]}"
  mkdir -p "$debs" "$ARM64_EXTRA_ROOT$libs"
  (cd "$debs" && apt-get download -qq "$1:arm64")
  dpkg-deb -x "$debs/$1"_*_arm64.deb "$ARM64_EXTRA_ROOT"
  local dep file
  for dep in "${deps[@]}"; do
    while IFS= read -r file; do
      if [ -f "$file" ] && [ ! -e "$ARM64_EXTRA_ROOT$file" ]; then ln -s "$file" "$ARM64_EXTRA_ROOT$file"; fi
    done < <(dpkg -L "$dep" | grep "^$libs/[^/]*$")
  done
  touch "$ROOT/build/arm64-deps/$1.unpacked"
}

install_arm64_packages() {
  if [[ " $(dpkg --print-foreign-architectures | tr '\n' ' ') " != *" arm64 "* ]]; then
    sudo_if_needed dpkg --add-architecture arm64
    sudo_if_needed apt-get update -qq
  fi
  local installable=() p
  for p in $(arm64_packages); do
    if coinstallable "${p%:arm64}"; then installable+=("$p"); else unpack_arm64 "${p%:arm64}"; fi
  done
  # --no-remove: should a package's arm64 form still replace the amd64 one, the install stops.
  install_packages --no-remove -- "${ARM64_TOOLS[@]}" "${installable[@]}"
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
    install_packages -- "${PACKAGES[@]}"
    configure_build build/test -DCMAKE_BUILD_TYPE=Debug -DHYBRID_SANITIZE=ON
    (cd build/test && ctest --output-on-failure -j "$JOBS")
    # Threaded code is checked again under ThreadSanitizer.
    configure_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYBRID_TSAN=ON
    (cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$JOBS" -L threads)
    ;;
  test-arm64)
    install_packages -- "${PACKAGES[@]}"
    install_arm64_packages
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu-clang.cmake")
    [ -d "$ARM64_EXTRA_ROOT" ] && toolchain+=(-DHYBRID_ARM64_EXTRA_ROOT="$ARM64_EXTRA_ROOT")
    if [ "${2:-}" = --page-size ]; then
      # Phones run kernels with 4, 16 or 64 KiB pages; qemu gives the programs pages of this size.
      # Without sanitizers: their start-up fails on qemu's larger pages.
      page_size=${3:?usage: ./dev.sh test-arm64 --page-size BYTES}
      configure_build build/arm64-plain "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Debug
      # Debian's arm64 libOpenEXR faults in its own start-up on qemu's larger pages (a write into
      # its data right after the loader protects the relocated part), so the programs that load
      # it (the float-image writer's tests, and the installed library's consumer, which links all
      # of the library's dependencies) run on 4 KiB pages only. The cases are listed first on
      # 4 KiB pages; the list is kept for the run on the larger ones.
      (cd build/arm64-plain && ctest -N >/dev/null)
      float_image=$({
        for program in build/arm64-plain/tests/*_test; do
          if aarch64-linux-gnu-readelf -d "$program" | grep -q 'libOpenEXR'; then basename "$program"; fi
        done
        echo install_consumer
      } | paste -sd'|' -)
      echo "on $page_size-byte pages without the programs that load libOpenEXR: $float_image"
      (cd build/arm64-plain && QEMU_PAGESIZE=$page_size ctest --output-on-failure -j "$JOBS" \
        -E "^($float_image)(\\.|$)")
    else
      # UndefinedBehaviorSanitizer alone: clang 16's AddressSanitizer cannot start under qemu.
      configure_build build/arm64 "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Debug -DHYBRID_SANITIZE=ON \
        -DHYBRID_SANITIZE_ADDRESS=OFF
      (cd build/arm64 && ctest --output-on-failure -j "$JOBS")
    fi
    ;;
  run)
    install_packages -- "${PACKAGES[@]}"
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
    install_packages -- "${PACKAGES[@]}"
    configure_build build/bench -DCMAKE_BUILD_TYPE=Release -DHYBRID_TESTS=OFF -DHYBRID_BENCH=ON
    exec "$ROOT/build/bench/bench/hybrid-bench" "${@:2}"
    ;;
  fuzz)
    target=${2:?usage: ./dev.sh fuzz TARGET SECONDS}
    seconds=${3:-60}
    install_packages -- "${PACKAGES[@]}"
    configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYBRID_TESTS=OFF -DHYBRID_LIBFUZZER=ON -DHYBRID_SANITIZE=ON
    bin=$(find build/fuzz/fuzz -type f -name "$target" -perm -u+x | head -n1)
    [ -n "$bin" ] || { echo "no fuzz target named $target" >&2; exit 2; }
    mkdir -p "build/fuzz/corpus/$target"
    exec "$bin" -max_total_time="$seconds" "build/fuzz/corpus/$target" "$ROOT/fuzz/corpus/$target"
    ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
