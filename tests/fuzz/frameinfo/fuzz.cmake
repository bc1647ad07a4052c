# Frame information headers and the format detection of the decoders'
# receivers over any datagram, seeded with TS behind a header, a raw video
# header, headers of the older types and extension lengths, a bare TS
# datagram and short and cut-off datagrams.
kiv_add_fuzz(frameinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_frameinfo.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/decoder/frameinfoparser.cpp ${CMAKE_SOURCE_DIR}/decoder/streamdatahandler.cpp
               ${CMAKE_SOURCE_DIR}/decoder/autodetectstreamhandler.cpp ${CMAKE_SOURCE_DIR}/baselib/mutex.cpp
               ${CMAKE_SOURCE_DIR}/baselib/globals.cpp ${CMAKE_SOURCE_DIR}/baselib/stringparser.cpp
               ${CMAKE_SOURCE_DIR}/baselib/plstring.cpp
               ${CMAKE_SOURCE_DIR}/baselib/fatalcheck.cpp ${CMAKE_SOURCE_DIR}/baselib/logger.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/mpp
           ${CMAKE_SOURCE_DIR}/platform/include
  # No vptr checks: they would need the type information of the writer.
  LINK -fno-sanitize=vptr -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
