# Every C++ file of the tree is as clang-format writes it (.clang-format).
kiv_add_script_test(test_sandbox_format COMMAND ${CMAKE_SOURCE_DIR}/scripts/checkformat.sh TIMEOUT 300)
