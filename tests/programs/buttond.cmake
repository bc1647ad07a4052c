# The daemon on sandboxed hosts: keys through the key device, the reset
# button through simctl, the commands replaced by recording stubs.
kiv_add_script_test(test_programs_buttond_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/buttond_run.sh
  $<TARGET_FILE:buttond> $<TARGET_FILE:simctl> TIMEOUT 180)
