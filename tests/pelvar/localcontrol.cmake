# The local control vocabulary and plug detection in one appliance host of
# the encoder-recorder's board kind: the real event task, controller, TS
# recorder and USB detector with sticks of the stand-in.
set(kiv_localcontrol_host --mac 02:00:00:12:34:56 --addr 10.0.0.9/24 --board-kind encrec)
kiv_add_gtest(test_pelvar_localcontrol SOURCES test_localcontrol.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX HOST_ARGS ${kiv_localcontrol_host} SIMCTL TIMEOUT 600)
# Again with AddressSanitizer over the plug detector, for its list tables
# (a full list, a stored text longer than the list) and its descriptors
# (selections while it closes and reopens them).
kiv_add_asan_gtest(test_pelvar_localcontrol_asan SOURCES test_localcontrol.cpp
  ${CMAKE_SOURCE_DIR}/pelvar/plugdetect.cpp
  LIBS pelvar kiv_board kiv_media kiv_testsupport SANDBOX HOST_ARGS ${kiv_localcontrol_host} SIMCTL)
if(TARGET test_pelvar_localcontrol_asan)
  set_property(TEST test_pelvar_localcontrol_asan APPEND PROPERTY ENVIRONMENT
    "GTEST_FILTER=LocalControl.ScansFollowPlugsAndUnplugs:LocalControl.ButtonSelections*:LocalControl.SelectionsWhileTheI2c*")
endif()
foreach(t test_pelvar_localcontrol test_pelvar_localcontrol_asan)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE MKUSBIMAGE_PATH="${CMAKE_SOURCE_DIR}/platform/usbdisk/mkusbimage")
    add_dependencies(${t} pelvar_share)
  endif()
endforeach()
