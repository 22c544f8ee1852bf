# Every dependency is a Debian package found on the system; nothing is fetched.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(BZip2 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LUA IMPORTED_TARGET lua5.4)
pkg_check_modules(DIVSUFSORT IMPORTED_TARGET libdivsufsort)
# Pictures: PNG through libpng's simplified API, JPEG through TurboJPEG.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# Name resolution: asynchronous DNS lookups on a thread of their own.
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
# Float images: OpenEXR's scan-line files with FLOAT channels.
find_package(OpenEXR 3 REQUIRED)
if(HYBRID_TESTS)
  find_package(GTest REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)  # the layer check
endif()
if(HYBRID_BENCH)
  find_package(benchmark REQUIRED)
endif()
