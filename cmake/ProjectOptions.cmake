# g++ 12 destroys temporaries of a co_await expression twice (a lambda passed to an awaited
# routine, for one); our routines rely on that idiom, so the project builds with clang.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  message(WARNING "g++ ${CMAKE_CXX_COMPILER_VERSION} miscompiles coroutines; configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# Warnings are errors for project code; sanitizers apply to everything we build.
set(HYBRID_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)

if(HYBRID_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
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

# hybrid_library(NAME folder SOURCES... [DEPS ...]) - one library per source folder.
function(hybrid_project_target target)
  target_compile_options(${target} PRIVATE ${HYBRID_WARNINGS})
  # In the build tree only: an installed library has the include folder of cmake/Install.cmake.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
endfunction()

# hybrid_test(NAME SOURCES... DEPS ... [LABELS ...]) - a GoogleTest program run by ctest.
function(hybrid_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  hybrid_project_target(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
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
