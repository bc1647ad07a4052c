# The statistics task in sandboxed hosts (multicast on "eth0", port 10004 of
# their own); the second finds the query port taken.
kiv_add_gtest(test_common_statistics SOURCES test_statistics.cpp LIBS common kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:4c:ab --addr 10.0.0.7/24)
kiv_add_gtest(test_common_statistics_nobind SOURCES test_statistics_nobind.cpp LIBS common kiv_testsupport
  SANDBOX HOST_ARGS --addr 10.0.0.7/24)
