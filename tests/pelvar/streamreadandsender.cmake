# The read-and-send objects of a device of type 6 with the encoder-recorder's
# HDMI and microphone mixers, in a host with a known MAC (the default groups
# derive from it); the AddressSanitizer gate runs it over the instrumented
# objects (Stop while the tasks and the mixer run).
kiv_add_gtest(test_pelvar_streamreadandsender SOURCES test_streamreadandsender.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 00:11:22:33:44:55 --addr 10.0.0.5/24)
