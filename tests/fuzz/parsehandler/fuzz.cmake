# The playback parse handler over recorded transport streams, seeded with
# hand-built streams (a truncated LPCM payload among them) and the head of an
# ffmpeg-made H.264 and LPCM stream.
add_executable(fuzz_parsehandler_seedgen ${CMAKE_CURRENT_LIST_DIR}/seedgen.cpp)
target_link_libraries(fuzz_parsehandler_seedgen PRIVATE common kiv_testsupport)
kiv_fuzz_lib_sources(parsehandler_tslib tslib itsparser.cpp tsparser.cpp tspacket.cpp tspacketheader.cpp
  tsadaptationfield.cpp tspes.cpp tspsibase.cpp tspsipas.cpp tspsicas.cpp tspsipms.cpp
  tsdescriptorbase.cpp tscrc32.cpp tstypes.cpp)
kiv_fuzz_lib_sources(parsehandler_common common handler.cpp parse_handler.cpp)
kiv_fuzz_lib_sources(parsehandler_baselib baselib logger.cpp)
kiv_add_fuzz(parsehandler
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_parsehandler.cpp
  LIBS_SOURCES ${parsehandler_common} ${parsehandler_baselib} ${parsehandler_tslib}
  INCLUDES ${CMAKE_SOURCE_DIR}/common ${CMAKE_SOURCE_DIR}/platform/include
  LINK -llog4cpp -lpthread
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/genseeds.sh $<TARGET_FILE:fuzz_parsehandler_seedgen>
  SEED_DEPENDS fuzz_parsehandler_seedgen
  MAX_TIME 30)
