# uevent messages as the USB disk detector classifies them: any bytes, with
# or without a NUL, up to the detector's 1024-byte receive buffer. Seeded
# with a USB stick's burst, a loop device's event and a message without NUL.
kiv_fuzz_lib_sources(uevent_recorder recorder ueventkind.cpp)
kiv_add_fuzz(uevent
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_uevent.cpp
  LIBS_SOURCES ${uevent_recorder}
  INCLUDES ${CMAKE_SOURCE_DIR}/recorder
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
