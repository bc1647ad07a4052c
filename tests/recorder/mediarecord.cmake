# The media recorder: its stream data handlers against a writer whose task
# does not run (no task pools), and the recorder chain in a sandboxed host
# ("eth0" 02:00:00:00:00:01) on sized tmpfs disks and a FAT stick.
kiv_add_gtest(test_recorder_mediahdl SOURCES test_mediahdl.cpp LIBS recorder encoder kiv_testsupport)
kiv_add_gtest(test_recorder_mediarecord SOURCES test_mediarecord.cpp LIBS recorder encoder kiv_testsupport
  SANDBOX HOST_ARGS --mac 02:00:00:00:00:01 TIMEOUT 600 SIMCTL)
kiv_test_definitions(test_recorder_mediarecord MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
