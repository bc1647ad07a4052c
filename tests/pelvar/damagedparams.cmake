# The encoder-recorder's load-edit-save routines against a damaged parameter
# file, in one appliance host of the encoder-recorder.
kiv_add_gtest(test_pelvar_damagedparams SOURCES test_damagedparams.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX HOST_ARGS --mac 02:00:00:12:34:57 --addr 10.0.0.9/24)
add_dependencies(test_pelvar_damagedparams simctl pelvar_share)
