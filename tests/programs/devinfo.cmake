# The program on a sandboxed host with parameter and version files of its own
# (one host start that shadows /etc).
kiv_add_script_test(test_programs_devinfo_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/devinfo_run.sh
  $<TARGET_FILE:devinfo> TIMEOUT 300)
