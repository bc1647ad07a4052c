# The daemon on one sandboxed host, the messages multicast from another.
kiv_add_script_test(test_programs_remoteeventd_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/remoteeventd_run.sh
  $<TARGET_FILE:remoteeventd> TIMEOUT 180)
