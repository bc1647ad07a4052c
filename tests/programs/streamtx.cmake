# The test stream source (the encoder's streaming skeleton as a process) and
# its end-to-end run: two hosts on a bridge, one sending, one capturing.
add_executable(kivstreamtx kivstreamtx.cpp)
target_link_libraries(kivstreamtx PRIVATE pelvar kiv_testsupport)
kiv_add_script_test(test_programs_streamtx COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/streamtx.sh TIMEOUT 480)
# Its own additions on two hosts: the main size option, a switch request
# answered with a marked key picture, several sources on their MACs' groups.
kiv_add_script_test(test_programs_kivstreamtx_smoke COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kivstreamtx_smoke.sh
  TIMEOUT 600)
