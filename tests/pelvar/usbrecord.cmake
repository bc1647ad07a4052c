# A recording onto a FAT USB stick of the stand-in, from the HD TS sender's
# tee through the detector's mount, read back from the image with mtools.
kiv_add_gtest(test_pelvar_usbrecord SOURCES test_usbrecord.cpp LIBS pelvar kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01 TIMEOUT 600 SIMCTL)
kiv_test_definitions(test_pelvar_usbrecord MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
