# g++ 12 destroys temporaries of a co_await expression twice (a lambda passed to an awaited
# routine, for one); our routines rely on that idiom, so the project builds with clang. clang 14
# crashes splitting some of the launcher's coroutines at -O2 and above; clang 16 does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  message(WARNING "g++ ${CMAKE_CXX_COMPILER_VERSION} miscompiles coroutines; configure with -DCMAKE_CXX_COMPILER=clang++-16")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15
       AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(WARNING "clang ${CMAKE_CXX_COMPILER_VERSION} crashes optimising the launcher's coroutines; configure with -DCMAKE_CXX_COMPILER=clang++-16")
endif()

# Warnings are errors for project code; sanitizers apply to everything we build.
set(HYBRID_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
# clang checks the locking rules written with player/ThreadAnnotations.h; other compilers build
# the same code without the check.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND HYBRID_WARNINGS -Wthread-safety)
endif()

# A program depends only on the shared libraries it calls: the player library links picture and
# float-image libraries that most programs never reach, and each one a program loads costs start-up.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_link_options(LINKER:--as-needed)
endif()

set(HYBRID_SANITIZERS undefined)
if(HYBRID_SANITIZE_ADDRESS)
  set(HYBRID_SANITIZERS address,undefined)
endif()
if(HYBRID_SANITIZE)
  add_compile_options(-fsanitize=${HYBRID_SANITIZERS} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${HYBRID_SANITIZERS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    # clang 14's call-type check emits data it cannot assemble for coroutine templates.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
if(HYBRID_LIBFUZZER)
  # Coverage for the libraries too, not only the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(HYBRID_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# hybrid_project_target(TARGET) - project code: warnings as errors, and the include root.
#
# Sources include project headers from the level of src/ ("data/operators/X.h"), and a library
# made in src/FOLDER exposes only FOLDER at that level: its include root is a folder of the build
# tree, include/TARGET, holding one link, FOLDER -> src/FOLDER. A target therefore sees the folders
# of the libraries it links and no other, and an include of a folder it does not link fails to
# build. Programs and tests have no root of their own; they see what they link.
function(hybrid_project_target target)
  target_compile_options(${target} PRIVATE ${HYBRID_WARNINGS})
  get_target_property(type ${target} TYPE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" AND folder AND NOT folder MATCHES "^\\.\\.")
    hybrid_include_root(${target} root)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    # In the build tree only: an installed library has the include folder of cmake/Install.cmake.
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()

# hybrid_include_root(TARGET VAR) - the include root of a library of src/, for code that uses its
# headers without linking it (the code images, which meet the player only through its ABI header).
function(hybrid_include_root target var)
  set(${var} ${PROJECT_BINARY_DIR}/include/${target} PARENT_SCOPE)
endfunction()

# hybrid_test(NAME SOURCES... DEPS ... [LABELS ...]) - a GoogleTest program whose test cases
# ctest runs one by one.
#
# Every case is a ctest test of its own, named NAME.Suite.Case (parameters by their names or
# numbers, never by their printed bytes), so a failure names its case and ctest -j spreads the
# cases over the cores. The cases are listed when ctest starts rather than at build time (a cross
# build need not run its programs; the list is kept until the program changes), with time for a
# sanitizer's start-up. Each case may take 600 s and carries the labels: a small script that
# ctest reads after the listing sets them on the listed cases, since a list of labels does not
# survive being handed through the listing's own properties.
include(GoogleTest)
function(hybrid_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  hybrid_project_target(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_cases DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES NO_PRETTY_TYPES)
  set(properties "TIMEOUT 600 LABELS \"${T_LABELS}\"")
  if(HYBRID_TSAN)
    # Stop at the first report; tests/tsan_suppressions.txt says what is not reported.
    string(APPEND properties " ENVIRONMENT \"TSAN_OPTIONS=halt_on_error=1 "
           "suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt\"")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties_file}
       "if(${name}_cases)\n"
       "  set_tests_properties(\${${name}_cases} PROPERTIES ${properties})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# hybrid_fuzz(NAME SOURCE DEPS ...) - a fuzz target. In the normal build it links a small
# driver that replays the corpus in fuzz/corpus/NAME as a regression test; with
# HYBRID_LIBFUZZER it is a libFuzzer program for open-ended fuzzing.
function(hybrid_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  hybrid_project_target(${name})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  if(HYBRID_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(HYBRID_TESTS)
      add_test(NAME ${name} COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
    endif()
  endif()
endfunction()
