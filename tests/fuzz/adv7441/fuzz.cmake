# The ADV7441 driver's detection and set-up over chip registers from the
# input, seeded with an HDMI 1080p60 measurement with audio, a VGA 640x480
# and a YPbPr 1080i60 sync measurement.
kiv_fuzz_lib_sources(adv7441_driver extdrv_adv7441 adv7441.cpp adv7441_std.cpp adv7441_std_tables.cpp)
kiv_fuzz_lib_sources(adv7441_baselib baselib fatalcheck.cpp logger.cpp)
kiv_add_fuzz(adv7441
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_adv7441.cpp
  LIBS_SOURCES ${adv7441_driver} ${adv7441_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/extdrv/adv7441/include
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
