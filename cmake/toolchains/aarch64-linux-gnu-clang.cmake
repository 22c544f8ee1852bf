# Cross build for 64-bit ARM Linux, the phones' processor, with clang 16 (the project's compiler)
# on a Debian x86-64 machine (`./dev.sh test-arm64`). What it needs from Debian: the aarch64
# binutils (linker) and cross g++ (the C++ and C library headers and start files clang picks up),
# the :arm64 -dev packages of every library we link (multiarch, under /usr/lib/aarch64-linux-gnu),
# pkgconf:arm64, and qemu-user to run the programs and tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(HYBRID_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET ${HYBRID_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${HYBRID_TARGET_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${HYBRID_TARGET_TRIPLE})

# The arm64 libraries are installed beside the build machine's own (Debian multiarch), so the
# system root is / and the arm64 folders are found through the library architecture. The
# x86-64 folders sit in the same tree: they are ignored, so that nothing of the build machine
# is linked by mistake.
set(CMAKE_SYSROOT /)
set(CMAKE_LIBRARY_ARCHITECTURE ${HYBRID_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A library whose arm64 package cannot be installed beside the amd64 one is unpacked into a folder
# of its own (dev.sh, build/arm64-deps/root), searched as a second system root.
if(HYBRID_ARM64_EXTRA_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${HYBRID_ARM64_EXTRA_ROOT})
endif()
list(APPEND CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu
     /usr/lib/x86_64-linux-gnu/cmake /usr/local/lib/x86_64-linux-gnu)

# pkg-config with the arm64 search path (pkgconf:arm64's wrapper reads the .pc files of
# /usr/lib/aarch64-linux-gnu/pkgconfig).
set(PKG_CONFIG_EXECUTABLE /usr/bin/${HYBRID_TARGET_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config of the target")

# ctest, add_custom_command and the tests that start programs of this build run them under
# qemu. The arm64 C library of Debian's libc6:arm64 lies in the real root (its loader is
# /lib/ld-linux-aarch64.so.1), so / is the prefix qemu looks up the program's loader and
# libraries under.
find_program(HYBRID_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HYBRID_QEMU_AARCH64} -L /)
