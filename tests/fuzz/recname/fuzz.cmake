# Recording names read from a USB disk: the bounded name parser over any
# bytes, and the formatter round trip. Seeded with padded and unpadded
# names, a continued extension, capitals and over-long fields.
kiv_fuzz_lib_sources(recname_recorder recorder recfilename.cpp)
kiv_add_fuzz(recname
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_recname.cpp
  LIBS_SOURCES ${recname_recorder}
  INCLUDES ${CMAKE_SOURCE_DIR}/recorder
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
