kiv_add_gtest(test_platform_journal SOURCES test_journal.cpp LIBS kiv_board)
# Both drive the board from outside with the real simctl.
kiv_add_gtest(test_platform_registers SOURCES test_registers.cpp LIBS kiv_board kiv_testsupport SIMCTL)
kiv_add_gtest(test_platform_i2c SOURCES test_i2c.cpp LIBS kiv_board kiv_testsupport SIMCTL)
# The receivers answer through the multiplexer under the bus semaphore, one per IPC namespace.
kiv_add_gtest(test_platform_adv7844 SOURCES test_adv7844model.cpp LIBS mpp kiv_board kiv_testsupport SANDBOX SIMCTL)
# The plain register chips and the shared I2C write log, through the PCA9547
# routines in an appliance host; simctl arms NAKs and reads the log from outside.
kiv_add_gtest(test_platform_registerchips SOURCES test_registerchips.cpp LIBS mpp kiv_board kiv_testsupport SANDBOX SIMCTL)
# The board kind and "/dev/vercheck" in an appliance host whose launcher sets
# the kind; simctl changes both from outside.
kiv_add_gtest(test_platform_boardkind SOURCES test_boardkind.cpp LIBS kiv_board kiv_testsupport SANDBOX
  HOST_ARGS --board-kind encrec SIMCTL)
# The decoder boards' chips (kinds ipdecoder and decoder), switched and
# driven with simctl from outside.
kiv_add_gtest(test_platform_decoderboard SOURCES test_decoderboard.cpp LIBS mpp kiv_board kiv_testsupport SANDBOX SIMCTL)
