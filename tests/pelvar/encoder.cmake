find_package(PNG REQUIRED)
# The capture and encode controller on its thread in one appliance host
# (the MAC fixes the stream groups), against the media stand-in, the
# board's receivers, front end and sink.
set(kiv_encoder_host --mac 02:00:00:12:34:56 --addr 10.0.0.9/24)
# The longest program of the test run (minutes under ThreadSanitizer): three
# shards that run side by side (nine in a sanitizer tree).
# ALONE: its main adds the encoder's environment after GoogleTest has read the command line.
kiv_add_gtest(test_pelvar_encoder SOURCES test_encoder7844.cpp test_encoder7844_inputs.cpp test_encoder7844_output.cpp
  test_encoder7844_standby.cpp test_encoder7844_audio.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport PNG::PNG SANDBOX HOST_ARGS ${kiv_encoder_host} SHARDS 3 SIMCTL ALONE)
add_dependencies(test_pelvar_encoder pelvar_share)
