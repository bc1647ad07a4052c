# Removable disks: "simctl usb" and the mount wrapper inside a host; the
# refusal outside one; and no loop device left once a host has ended.
kiv_add_gtest(test_platform_usbdisk SOURCES test_usbdisk.cpp LIBS kiv_board kiv_testsupport SANDBOX TIMEOUT 240 SIMCTL)
kiv_add_gtest(test_platform_usbdisk_outside SOURCES test_usbdisk_outside.cpp LIBS kiv_board kiv_testsupport SIMCTL)
foreach(t test_platform_usbdisk test_platform_usbdisk_outside)
  kiv_test_definitions(${t} MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
endforeach()
kiv_add_script_test(test_platform_usbdisk_host_end COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/usbdisk_host_end.sh TIMEOUT 180)
