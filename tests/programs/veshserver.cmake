# The serial-over-IP server as a process of a sandboxed host, with a pty as
# its UART and real UDP datagrams from the test.
kiv_add_gtest(test_programs_veshserver SOURCES test_veshserver.cpp LIBS baselib
              SANDBOX HOST_ARGS --hostname veshhost TIMEOUT 240)
kiv_test_definitions(test_programs_veshserver VESHSERVER_PATH="$<TARGET_FILE:veshserver>")
add_dependencies(test_programs_veshserver veshserver)
