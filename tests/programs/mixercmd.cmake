# The audio-mixer command tool as a process on a sandboxed host with the
# board stand-in.
kiv_add_script_test(test_programs_mixercmd_run COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mixercmd_run.sh
  $<TARGET_FILE:mixercmd> $<TARGET_FILE:mixboard> SANDBOX TIMEOUT 120)
