# The SI9334 driver's output programming and CEC unit against the chip model
# of an IP decoder host (the driver opens "/dev/i2c-0"); simctl reads the
# chip from outside.
kiv_add_gtest(test_ipdecoder_si9334 SOURCES test_si9334output.cpp test_si9334cec.cpp LIBS ipdecoder_parts kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
# The SI9334 driver's run against the chip model with its sleep and tick
# replaced (plug, unplug, bounce, DDC policies, HDCP, EDID, output enable),
# and the transmitter thread with the real sleeps driven by simctl.
kiv_add_gtest(test_ipdecoder_si9334driver SOURCES test_si9334driver.cpp LIBS ipdecoder_parts kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
kiv_add_gtest(test_ipdecoder_si9334thread SOURCES test_si9334thread.cpp LIBS ipdecoder_parts kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind ipdecoder SIMCTL)
