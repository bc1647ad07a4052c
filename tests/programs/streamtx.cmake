# The test stream source (the encoder's streaming skeleton as a process) and
# its end-to-end run: two hosts on a bridge, one sending, one capturing.
add_executable(kivstreamtx kivstreamtx.cpp)
target_link_libraries(kivstreamtx PRIVATE pelvar)
kiv_add_script_test(test_programs_streamtx COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/streamtx.sh TIMEOUT 480)
