# The lite encoder's input detectors, driven in-process against the ADV7441
# chip model of a lite encoder board in one appliance host (their status file
# has a fixed path). The conversion tables need no board but share the host.
kiv_add_gtest(test_encoder_input_detector
  SOURCES test_input_detector.cpp test_input_detect.cpp test_input_detector_timing.cpp
  LIBS encoder_input_detector kiv_media kiv_board kiv_testsupport
  SANDBOX HOST_ARGS --board-kind encoderlite)
