# Playback of recordings by the controller: one appliance host with a FAT
# stick of the stand-in, recordings made once by the TS recorder.
kiv_add_gtest(test_pelvar_playback SOURCES test_playback.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport PNG::PNG SANDBOX HOST_ARGS ${kiv_encoder_host} TIMEOUT 600 SIMCTL)
kiv_test_definitions(test_pelvar_playback MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
add_dependencies(test_pelvar_playback pelvar_share)
