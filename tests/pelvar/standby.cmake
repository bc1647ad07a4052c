# The sink-control port against a pty, and the standby monitor as a task in
# an appliance host (its parameter file, a pty behind "/dev/ttyAMA1").
kiv_add_gtest(test_pelvar_rs232 SOURCES test_rs232.cpp LIBS pelvar kiv_testsupport TIMEOUT 60)
kiv_add_gtest(test_pelvar_standbymonitor SOURCES test_standbymonitor.cpp LIBS pelvar kiv_testsupport SANDBOX
  TIMEOUT 120)
