# The input detectors, the codec chips with the line out and audio-source
# line, and the front end's HDCP and CEC, against the board's chip models in
# one appliance host (its own "/var/tmpfs" and parameter file); simctl arms
# NAKs and reads the chips and the write log from outside.
kiv_add_gtest(test_pelvar_chips SOURCES test_inputdetect.cpp test_audiocard.cpp test_epf021a.cpp
  LIBS pelvar kiv_board kiv_testsupport SANDBOX SIMCTL)
