# The mix sender and its readers in a sandboxed host with a known MAC (the
# groups derive from it); the AddressSanitizer gate runs it over the
# instrumented mix sender (accumulators, queues, stops during a busy mix).
set(kiv_audiomix_host --mac 00:11:22:3A:BC:DE --addr 10.0.0.6/24)
kiv_add_gtest(test_pelvar_audiomix SOURCES test_audiomix.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS ${kiv_audiomix_host})
kiv_test_includes(test_pelvar_audiomix ${CMAKE_SOURCE_DIR}/pelvar)
