# The program on sandboxed hosts with parameter and version files of its own
# (four host starts that each shadow /etc: slow on a loaded machine).
kiv_add_script_test(test_programs_devinfo_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/devinfo_run.sh
  $<TARGET_FILE:devinfo> TIMEOUT 300)
