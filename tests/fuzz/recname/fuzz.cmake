# Recording names read from a USB disk: the bounded name parser over any
# bytes, and the formatter round trip. Seeded with padded and unpadded
# names, a continued extension, capitals and over-long fields.
kiv_add_fuzz(recname
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_recname.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/recorder/recfilename.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/recorder
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
