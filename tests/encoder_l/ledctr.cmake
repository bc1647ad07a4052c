# The work LED on a private board: the acceptance table, with one pass of its thread per row.
kiv_add_gtest(test_encoder_l_ledctr SOURCES test_ledctr.cpp LIBS encoder_l kiv_board kiv_testsupport)
# The blinking LED's thread in a sandboxed host of the lite encoder's board,
# read from outside with simctl.
kiv_add_gtest(test_encoder_l_ledblink SOURCES test_ledblink.cpp LIBS encoder_l kiv_board kiv_testsupport SANDBOX
  HOST_ARGS --board-kind encoderlite SIMCTL)
# The LED set up and shut down by another process, as the program will,
# watched with simctl: its level and the time-stamped register log.
add_executable(ledctrrun ledctrrun.cpp)
target_link_libraries(ledctrrun PRIVATE encoder_l Threads::Threads)
kiv_add_script_test(test_encoder_l_ledctr_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ledctr_run.sh
  $<TARGET_FILE:ledctrrun> $<TARGET_FILE:simctl> SANDBOX HOST_ARGS --board-kind encoderlite TIMEOUT 120)
