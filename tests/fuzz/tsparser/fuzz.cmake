# The TS parser over whole packet sequences, seeded with our muxer's output
# and an ffmpeg multi-program stream (committed samples plus fresh ones).
add_executable(fuzz_tsparser_seedgen ${CMAKE_CURRENT_LIST_DIR}/seedgen.cpp)
target_link_libraries(fuzz_tsparser_seedgen PRIVATE tslib kiv_testsupport)
set(tsparser_dir ${CMAKE_SOURCE_DIR}/tslib)
kiv_add_fuzz(tsparser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tsparser.cpp
  LIBS_SOURCES ${tsparser_dir}/itsparser.cpp ${tsparser_dir}/tsparser.cpp ${tsparser_dir}/tspacket.cpp
               ${tsparser_dir}/tspacketheader.cpp ${tsparser_dir}/tsadaptationfield.cpp ${tsparser_dir}/tspes.cpp
               ${tsparser_dir}/tspsibase.cpp ${tsparser_dir}/tspsipas.cpp ${tsparser_dir}/tspsicas.cpp
               ${tsparser_dir}/tspsipms.cpp ${tsparser_dir}/tsdescriptorbase.cpp ${tsparser_dir}/tscrc32.cpp
               ${tsparser_dir}/tstypes.cpp
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/genseeds.sh $<TARGET_FILE:fuzz_tsparser_seedgen>
  SEED_DEPENDS fuzz_tsparser_seedgen)
