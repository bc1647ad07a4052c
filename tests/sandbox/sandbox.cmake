# The launcher itself: what a host sees, what it leaves behind, its network.
# These tests start hosts themselves, so they do not run under SANDBOX.
foreach(t host_view exit_status network)
  kiv_add_script_test(test_sandbox_${t} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${t}.sh TIMEOUT 180)
endforeach()
