# The media recorder's datagrams: through the format detector and the TS
# handler, and through the raw path's stream handlers and the TS muxer,
# seeded with sender-made TS datagrams, a raw key frame (SPS, PPS, SEI, IDR
# slice), raw audio and a frame of an unknown type.
file(GLOB mediahdl_baselib ${CMAKE_SOURCE_DIR}/baselib/*.cpp)
file(GLOB mediahdl_tslib ${CMAKE_SOURCE_DIR}/tslib/*.cpp)
kiv_add_fuzz(mediahdl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mediahdl.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/recorder/streamdatahdl.cpp ${CMAKE_SOURCE_DIR}/recorder/rawdatahandler.cpp
               ${CMAKE_SOURCE_DIR}/recorder/mediarecord.cpp ${CMAKE_SOURCE_DIR}/recorder/recfilename.cpp
               ${CMAKE_SOURCE_DIR}/common/dynamicbuf.cpp ${mediahdl_baselib} ${mediahdl_tslib}
  INCLUDES ${CMAKE_SOURCE_DIR}/recorder ${CMAKE_SOURCE_DIR}/common
  LINK -ltinyxml2 -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
