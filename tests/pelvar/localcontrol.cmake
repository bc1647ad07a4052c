# The local control vocabulary and plug detection in one appliance host of
# the encoder-recorder's board kind: the real event task, controller, TS
# recorder and USB detector with sticks of the stand-in.
kiv_add_gtest(test_pelvar_localcontrol SOURCES test_localcontrol.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX
  HOST_ARGS --mac 02:00:00:12:34:56 --addr 10.0.0.9/24 --board-kind encrec TIMEOUT 600)
target_include_directories(test_pelvar_localcontrol PRIVATE ${CMAKE_SOURCE_DIR}/tests/mpp ${CMAKE_SOURCE_DIR}/tests/platform)
target_compile_definitions(test_pelvar_localcontrol PRIVATE SIMCTL_PATH="$<TARGET_FILE:simctl>"
                           MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
add_dependencies(test_pelvar_localcontrol simctl pelvar_share)
