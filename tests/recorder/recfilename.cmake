# In a sandboxed host: "eth0" has a known hardware address.
kiv_add_gtest(test_recorder_recfilename SOURCES test_recfilename.cpp LIBS recorder kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01)
