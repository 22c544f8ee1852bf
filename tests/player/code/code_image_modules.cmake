# Code images for player_code_image_loader_test: tiny shared objects (MODULE libraries) whose
# bytes the test reads and loads from memory. Included at the end of tests/CMakeLists.txt.
if(TARGET player_code_image_loader_test)
  hybrid_include_root(hybrid_player player_root)
  foreach(image good_image failing_image no_entry_image abi2_image future_abi_image)
    add_library(code_image_${image} MODULE ${CMAKE_CURRENT_LIST_DIR}/images/${image}.c)
    target_include_directories(code_image_${image} PRIVATE ${player_root})
    # Plain images as a game ships them: no sanitizer runtime that the loader would have to provide.
    set_property(TARGET code_image_${image} PROPERTY COMPILE_OPTIONS "")
    set_property(TARGET code_image_${image} PROPERTY LINK_OPTIONS "")
    add_dependencies(player_code_image_loader_test code_image_${image})
  endforeach()
  target_compile_definitions(player_code_image_loader_test PRIVATE
    HYBRID_TEST_GOOD_IMAGE="$<TARGET_FILE:code_image_good_image>"
    HYBRID_TEST_FAILING_IMAGE="$<TARGET_FILE:code_image_failing_image>"
    HYBRID_TEST_NO_ENTRY_IMAGE="$<TARGET_FILE:code_image_no_entry_image>"
    HYBRID_TEST_ABI2_IMAGE="$<TARGET_FILE:code_image_abi2_image>"
    HYBRID_TEST_FUTURE_ABI_IMAGE="$<TARGET_FILE:code_image_future_abi_image>")
endif()
