# The local control vocabulary and plug detection in one appliance host of
# the encoder-recorder's board kind: the real event task, controller, TS
# recorder and USB detector with sticks of the stand-in. The AddressSanitizer
# gate runs it over the instrumented plug detector, for its list tables (a
# full list, a stored text longer than the list) and its descriptors
# (selections while it closes and reopens them).
set(kiv_localcontrol_host --mac 02:00:00:12:34:56 --addr 10.0.0.9/24 --board-kind encrec)
# ALONE: a main of its own.
kiv_add_gtest(test_pelvar_localcontrol SOURCES test_localcontrol.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX HOST_ARGS ${kiv_localcontrol_host} SIMCTL TIMEOUT 600 ALONE)
kiv_test_definitions(test_pelvar_localcontrol
  MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
add_dependencies(test_pelvar_localcontrol pelvar_share)
