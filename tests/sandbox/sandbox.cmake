# The launcher itself: what a host sees, what it leaves behind, its network;
# the check helpers the script tests share, and the appliance helpers in a
# host (run with two arguments, which the host's part must see).
# These tests start hosts themselves, so they do not run under SANDBOX.
foreach(t host_view exit_status network check_helpers host_end)
  kiv_add_script_test(test_sandbox_${t} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${t}.sh TIMEOUT 180)
endforeach()
kiv_add_script_test(test_sandbox_appliance_host COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/appliance_host.sh one two TIMEOUT 180)
# The test run's hand-back of the gates' builds' priority (scripts/test.sh).
kiv_add_script_test(test_sandbox_renicetree COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/renicetree.sh TIMEOUT 120)
