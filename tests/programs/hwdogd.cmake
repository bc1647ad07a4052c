# The daemon as a process on a sandboxed host: heartbeats over UDP, the
# watchdog seen through simctl.
kiv_add_script_test(test_programs_hwdogd_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/hwdogd_run.sh
  $<TARGET_FILE:hwdogd> $<TARGET_FILE:simctl> SANDBOX TIMEOUT 120)
