kiv_add_gtest(test_encoder_tsprogram SOURCES test_tsprogram.cpp LIBS encoder kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
