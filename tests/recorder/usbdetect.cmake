# The USB disk detector inside a sandboxed host, against the stand-in's
# removable disks (simctl usb) and images made by mkusbimage.
kiv_add_gtest(test_recorder_usbdetect SOURCES test_usbdetect.cpp LIBS recorder kiv_usbdisk kiv_testsupport SANDBOX TIMEOUT 600 SIMCTL)
kiv_test_definitions(test_recorder_usbdetect MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
kiv_add_gtest(test_recorder_ueventkind SOURCES test_ueventkind.cpp LIBS recorder)
