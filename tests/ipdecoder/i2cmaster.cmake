# The SI9334 driver's I2C master against the bus of an IP decoder host
# (it opens "/dev/i2c-0", so it runs in the sandbox).
kiv_add_gtest(test_ipdecoder_i2cmaster SOURCES test_i2cmaster.cpp LIBS ipdecoder_parts kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder)
# The mode tables against edid-decode's published timings (no device).
kiv_add_gtest(test_ipdecoder_si9334modes SOURCES test_si9334modes.cpp LIBS ipdecoder_parts)
