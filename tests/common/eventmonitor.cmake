kiv_add_gtest(test_common_eventmonitor SOURCES test_eventmonitor.cpp LIBS eventmonitor kiv_testsupport
  SANDBOX HOST_ARGS --addr 10.0.0.9/24)
