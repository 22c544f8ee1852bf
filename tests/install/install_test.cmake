# install_consumer: a game project builds against the installed library (run_consumer.cmake).
# Included at the end of tests/CMakeLists.txt.
set(flags "")
if(HYBRID_SANITIZE)
  # The installed libraries of a sanitizer build need the sanitizers' runtime in the program.
  set(flags "-fsanitize=${HYBRID_SANITIZERS}")
endif()
set(emulator "")
if(CMAKE_CROSSCOMPILING)
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
string(REPLACE ";" "\\;" emulator "${emulator}")
add_test(NAME install_consumer
         COMMAND ${CMAKE_COMMAND}
                 -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install_consumer/prefix
                 -DCONSUMER_SOURCE=${CMAKE_CURRENT_LIST_DIR}/consumer
                 -DCONSUMER_BUILD=${CMAKE_CURRENT_BINARY_DIR}/install_consumer/build
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -DC_COMPILER=${CMAKE_C_COMPILER}
                 -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
                 -DEXTRA_ROOT=${HYBRID_ARM64_EXTRA_ROOT}
                 -DFLAGS=${flags}
                 -DEMULATOR=${emulator}
                 -P ${CMAKE_CURRENT_LIST_DIR}/run_consumer.cmake)
set_tests_properties(install_consumer PROPERTIES TIMEOUT 600 LABELS install)
