# Every descriptor the product's code opens is close-on-exec
# (scripts/checkcloexec.py lists each call that opens one without the flag);
# the check itself on a small tree with a call of each kind.
kiv_add_script_test(test_sandbox_cloexec COMMAND ${CMAKE_SOURCE_DIR}/scripts/checkcloexec.py TIMEOUT 60)
kiv_add_script_test(test_sandbox_cloexec_cases COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cloexeccases.py
  ${CMAKE_SOURCE_DIR}/scripts/checkcloexec.py TIMEOUT 60)
