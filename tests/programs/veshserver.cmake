# The serial-over-IP server as a process of a sandboxed host, with a pty as
# its UART and real UDP datagrams from the test.
kiv_add_gtest(test_veshserver_program SOURCES veshserver_program.cpp LIBS baselib
              SANDBOX HOST_ARGS --hostname veshhost TIMEOUT 240)
target_compile_definitions(test_veshserver_program PRIVATE VESHSERVER_PATH="$<TARGET_FILE:veshserver>")
add_dependencies(test_veshserver_program veshserver)
