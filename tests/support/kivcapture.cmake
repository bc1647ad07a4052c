# The capture tool of the end-to-end tests (the receiving side of a stream)
# and its own test in a sandboxed host.
add_executable(kivcapture kivcapture.cpp)
kiv_add_script_test(test_support_kivcapture COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kivcapture.sh SANDBOX TIMEOUT 120)
