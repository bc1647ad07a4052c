# The TS parser over whole packet sequences, seeded with our muxer's output
# and an ffmpeg multi-program stream (committed samples plus fresh ones).
add_executable(fuzz_tsparser_seedgen ${CMAKE_CURRENT_LIST_DIR}/seedgen.cpp)
target_link_libraries(fuzz_tsparser_seedgen PRIVATE tslib kiv_testsupport)
kiv_fuzz_lib_sources(tsparser_tslib tslib itsparser.cpp tsparser.cpp tspacket.cpp tspacketheader.cpp
                     tsadaptationfield.cpp tspes.cpp tspsibase.cpp tspsipas.cpp tspsicas.cpp tspsipms.cpp
                     tsdescriptorbase.cpp tscrc32.cpp tstypes.cpp)
kiv_add_fuzz(tsparser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tsparser.cpp
  LIBS_SOURCES ${tsparser_tslib}
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/genseeds.sh $<TARGET_FILE:fuzz_tsparser_seedgen>
  SEED_DEPENDS fuzz_tsparser_seedgen)
