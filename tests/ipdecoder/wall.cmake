# The video wall end to end: the test stream source's four streams on one
# host, the controller's wall on another (kiv_wallhost), its outputs read
# from outside with simctl.
add_executable(kiv_wallhost wallhost.cpp)
target_link_libraries(kiv_wallhost PRIVATE ipdecoder_parts kiv_testsupport)
kiv_add_script_test(test_ipdecoder_wall_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wall_e2e.sh
  $<TARGET_FILE:kiv_wallhost> TIMEOUT 600)
