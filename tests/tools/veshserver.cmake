# Serial-over-IP shared library: datagram formats, hex text, UART line set-up.
kiv_add_gtest(test_veshserver_msgs SOURCES veshserver_msgs.cpp veshserver_uart.cpp LIBS veshcommon)
# The settings file at its real path, inside a sandboxed host.
kiv_add_gtest(test_veshserver_settings SOURCES veshserver_settings.cpp LIBS veshcommon SANDBOX)
