# The ADV7844 driver's measurement paths over receiver registers from the
# input, seeded with a locked 1080p60 HDMI signal with audio, a VGA
# 1024x768 measurement and locked zero measurements.
kiv_fuzz_lib_sources(adv7844_driver extdrv_adv7844 adv784x.cpp adv784x_tables.cpp adv784x_edid.cpp)
# The driver's fatal checks report through the log.
kiv_fuzz_lib_sources(adv7844_baselib baselib fatalcheck.cpp logger.cpp)
kiv_add_fuzz(adv7844
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_adv7844.cpp
  LIBS_SOURCES ${adv7844_driver} ${adv7844_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/extdrv/adv7844 ${CMAKE_SOURCE_DIR}/extdrv/adv7844/include ${CMAKE_SOURCE_DIR}/mpp
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
