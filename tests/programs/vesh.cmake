# vesh, the serial-over-IP tool and TCP serial relay, as a program of a
# sandboxed host: UART paths are links to ptys the tests hold, the server
# side is a test socket or the real veshserver.
kiv_add_gtest(test_programs_vesh_tool SOURCES test_vesh_tool.cpp SANDBOX TIMEOUT 240)
kiv_test_definitions(test_programs_vesh_tool VESH_PATH="$<TARGET_FILE:vesh>")
add_dependencies(test_programs_vesh_tool vesh)

kiv_add_gtest(test_programs_vesh_relay SOURCES test_vesh_relay.cpp SANDBOX TIMEOUT 400)
kiv_test_definitions(test_programs_vesh_relay VESH_PATH="$<TARGET_FILE:vesh>")
add_dependencies(test_programs_vesh_relay vesh)

kiv_add_gtest(test_programs_vesh_server_e2e SOURCES test_vesh_server_e2e.cpp SANDBOX TIMEOUT 240)
kiv_test_definitions(test_programs_vesh_server_e2e VESH_PATH="$<TARGET_FILE:vesh>"
                           VESHSERVER_PATH="$<TARGET_FILE:veshserver>")
add_dependencies(test_programs_vesh_server_e2e vesh veshserver)
