# The stand-in's FAT space counter over any bytes as a file system (reads
# past the input fail), seeded with the first sectors of FAT12, FAT16 and
# FAT32 file systems made by mkfs.vfat at test time.
kiv_fuzz_lib_sources(fatspace_board kiv_board fatspace.cpp)
kiv_add_fuzz(fatspace
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fatspace.cpp
  LIBS_SOURCES ${fatspace_board}
  INCLUDES ${CMAKE_SOURCE_DIR}/platform/board
  SEED_COMMAND ${CMAKE_CURRENT_LIST_DIR}/seeds.sh
  MAX_TIME 30)
