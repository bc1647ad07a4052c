find_package(PNG REQUIRED)
# The round trip: the HD TS sender records through the TS recorder onto a
# tmpfs "/mnt" of a sandboxed host, and the chain plays the file back.
kiv_add_gtest(test_pelvar_playback_roundtrip SOURCES test_playback_roundtrip.cpp
  LIBS pelvar common kiv_testsupport PNG::PNG TIMEOUT 120
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01 SIMCTL)
