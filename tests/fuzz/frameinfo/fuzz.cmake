# Frame information headers and the format detection of the decoders'
# receivers over any datagram, seeded with TS behind a header, a raw video
# header, headers of the older types and extension lengths, a bare TS
# datagram and short and cut-off datagrams.
kiv_fuzz_lib_sources(frameinfo_decoder decoder frameinfoparser.cpp streamdatahandler.cpp autodetectstreamhandler.cpp)
kiv_fuzz_lib_sources(frameinfo_baselib baselib mutex.cpp globals.cpp stringparser.cpp plstring.cpp fatalcheck.cpp
  logger.cpp)
kiv_add_fuzz(frameinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_frameinfo.cpp
  LIBS_SOURCES ${frameinfo_decoder} ${frameinfo_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include
  # No vptr checks: they would need the type information of the writer.
  LINK -fno-sanitize=vptr -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
