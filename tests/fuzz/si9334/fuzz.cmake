# The SI9334 driver's sink EDID handling (block reads over the chip model's
# DDC, the HDMI data-block search, the preferred timing) over arbitrary
# 256-byte EDIDs, seeded with an HDMI TV, a DVI monitor, a CEA block whose
# data blocks run to its end and a sink announcing nine extensions.
file(GLOB si9334_fuzz_sources ${CMAKE_SOURCE_DIR}/mpp/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/media/*.cpp ${CMAKE_SOURCE_DIR}/platform/board/*.cpp ${CMAKE_SOURCE_DIR}/baselib/*.cpp
     ${CMAKE_SOURCE_DIR}/ipdecoder/si9334*.cpp)
list(FILTER si9334_fuzz_sources EXCLUDE REGEX "/openwrap\\.cpp$")
list(APPEND si9334_fuzz_sources ${CMAKE_SOURCE_DIR}/ipdecoder/i2c_master_sw2.cpp ${CMAKE_SOURCE_DIR}/ipdecoder/sinkedid.cpp)
kiv_add_fuzz(si9334
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_si9334.cpp
  LIBS_SOURCES ${si9334_fuzz_sources}
  INCLUDES ${CMAKE_SOURCE_DIR}/ipdecoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/platform/media ${CMAKE_SOURCE_DIR}/platform/board
  LINK -lx264 -lavcodec -lavutil -lswscale -lturbojpeg -lz -llog4cpp -ltinyxml2 -lpthread
       -Wl,--wrap=ioctl -Wl,--wrap=read -Wl,--wrap=open -Wl,--wrap=open64 -Wl,--wrap=close -Wl,--wrap=mount -Wl,--wrap=umount -Wl,--wrap=umount2 -Wl,--wrap=statfs -Wl,--wrap=statfs64
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
