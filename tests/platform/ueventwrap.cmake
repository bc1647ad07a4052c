# The board's uevent sockets in a host: the stand-in's stick events come
# through recv(), the machine kernel's loop-device events do not.
kiv_add_gtest(test_platform_ueventwrap SOURCES test_ueventwrap.cpp LIBS kiv_board kiv_testsupport SANDBOX TIMEOUT 120 SIMCTL)
kiv_test_definitions(test_platform_ueventwrap MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
