# The SI9334 driver's sink EDID handling (block reads over the chip model's
# DDC, the HDMI data-block search, the preferred timing) over arbitrary
# 256-byte EDIDs, seeded with an HDMI TV, a DVI monitor, a CEA block whose
# data blocks run to its end and a sink announcing nine extensions.
# The driver's units of the IP decoder sorted by path among the stand-in's
# libraries (without their open() wrapper), then the I2C master and the sink
# EDID.
kiv_fuzz_lib_sources(si9334_driver ipdecoder_parts)
list(FILTER si9334_driver INCLUDE REGEX "/si9334[^/]*\\.cpp$")
kiv_fuzz_all_lib_sources(si9334_fuzz_sources mpp kiv_media kiv_board baselib)
list(APPEND si9334_fuzz_sources ${si9334_driver})
list(SORT si9334_fuzz_sources)
list(FILTER si9334_fuzz_sources EXCLUDE REGEX "/openwrap\\.cpp$")
kiv_fuzz_lib_sources(si9334_sink ipdecoder_parts i2c_master_sw2.cpp sinkedid.cpp)
list(APPEND si9334_fuzz_sources ${si9334_sink})
kiv_add_fuzz(si9334
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_si9334.cpp
  LIBS_SOURCES ${si9334_fuzz_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
