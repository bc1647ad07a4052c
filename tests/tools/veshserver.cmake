# Serial-over-IP shared library: datagram formats, hex text, UART line set-up.
kiv_add_gtest(test_veshserver_msgs SOURCES veshserver_msgs.cpp veshserver_uart.cpp LIBS veshcommon)
# The settings file at its real path, inside a sandboxed host.
kiv_add_gtest(test_veshserver_settings SOURCES veshserver_settings.cpp LIBS veshcommon SANDBOX)
# The server's UART task on a pty, with its owner's feedback files inside a
# sandboxed host.
kiv_add_gtest(test_veshserver_uarttask SOURCES veshserver_uarttask.cpp
  ${CMAKE_SOURCE_DIR}/tools/veshserver/uarttask.cpp ${CMAKE_SOURCE_DIR}/tools/veshserver/cmdtask.cpp
  LIBS veshcommon baselib kiv_testsupport SANDBOX)
target_include_directories(test_veshserver_uarttask PRIVATE ${CMAKE_SOURCE_DIR}/tools/veshserver ${CMAKE_SOURCE_DIR}/tests/support)
