# The media recorder's datagrams: through the format detector and the TS
# handler, and through the raw path's stream handlers and the TS muxer,
# seeded with sender-made TS datagrams, a raw key frame (SPS, PPS, SEI, IDR
# slice), raw audio and a frame of an unknown type.
kiv_fuzz_lib_sources(mediahdl_recorder recorder streamdatahdl.cpp rawdatahandler.cpp mediarecord.cpp recfilename.cpp)
kiv_fuzz_lib_sources(mediahdl_common common dynamicbuf.cpp)
kiv_fuzz_lib_sources(mediahdl_baselib baselib)
kiv_fuzz_lib_sources(mediahdl_tslib tslib)
kiv_add_fuzz(mediahdl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mediahdl.cpp
  LIBS_SOURCES ${mediahdl_recorder} ${mediahdl_common} ${mediahdl_baselib} ${mediahdl_tslib}
  INCLUDES ${CMAKE_SOURCE_DIR}/recorder ${CMAKE_SOURCE_DIR}/common
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
