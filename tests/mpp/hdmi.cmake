# In an appliance host: the fixed cache path under "/var/tmpfs", the board's
# "/dev/cec" and a board file shared with the simctl that plugs the sink.
kiv_add_gtest(test_mpp_hdmi SOURCES test_hdmi.cpp LIBS mpp kiv_testsupport SANDBOX SIMCTL)
