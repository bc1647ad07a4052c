# The test scripts pass shellcheck's error class and its check for a `$?`
# of echo or printf.
kiv_add_script_test(test_sandbox_shellcheck COMMAND ${CMAKE_SOURCE_DIR}/scripts/shellcheck.sh TIMEOUT 300)
