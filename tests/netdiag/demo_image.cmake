# The demo's code image for netdiag_demo_entry_points_mt_test, which loads it from memory as the
# launcher does. Included at the end of tests/CMakeLists.txt.
if(TARGET netdiag_demo_entry_points_mt_test AND TARGET demo_game_logic_r2)
  add_dependencies(netdiag_demo_entry_points_mt_test demo_game_logic_r2)
  # The image also starts its Lua half, through the Lua manager's table.
  target_link_libraries(netdiag_demo_entry_points_mt_test PRIVATE hybrid_script)
  target_compile_definitions(netdiag_demo_entry_points_mt_test PRIVATE
    DEMO_RELEASE2_IMAGE="$<TARGET_FILE:demo_game_logic_r2>")
endif()
