# Installs the build tree into a fresh prefix, then configures, builds and runs the consumer
# project against it with the build's own compilers, toolchain file and flags. Run by ctest
# (install_test.cmake) with -D for every variable below; fails with the step that failed.
#   BUILD_DIR PREFIX CONSUMER_SOURCE CONSUMER_BUILD GENERATOR C_COMPILER CXX_COMPILER BUILD_TYPE
#   TOOLCHAIN_FILE, EXTRA_ROOT (the toolchain's HYBRID_ARM64_EXTRA_ROOT; both may be empty)
#   FLAGS (compile and link flags) EMULATOR (a list; may be empty)
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX} ${CONSUMER_BUILD})
step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

foreach(file include/hybrid/player/Engine.h include/hybrid/data/bsdiff/BSDiffPatch.h
             include/hybrid/launcher/start/PatchList.h lib/cmake/hybrid/hybridConfig.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the installed tree has no ${file}")
  endif()
endforeach()
file(GLOB_RECURSE exports ${PREFIX}/lib/cmake/hybrid/*.cmake)
foreach(export IN LISTS exports)
  file(READ ${export} text)
  string(FIND "${text}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${export} names the build tree ${BUILD_DIR}")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${CONSUMER_BUILD} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(TOOLCHAIN_FILE)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
if(EXTRA_ROOT)
  list(APPEND configure -DHYBRID_ARM64_EXTRA_ROOT=${EXTRA_ROOT})
endif()
step("configuring the consumer" ${configure})
step("building the consumer" ${CMAKE_COMMAND} --build ${CONSUMER_BUILD})
step("running the consumer" ${EMULATOR} ${CONSUMER_BUILD}/game)
message("${step_output}")
