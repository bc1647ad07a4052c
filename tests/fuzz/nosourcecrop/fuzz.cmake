# The no-source tile of a video wall over any "crop_param" and "mon_info"
# texts, seeded with the controller test's settings.
kiv_add_fuzz(nosourcecrop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nosourcecrop.cpp
  LIBS_SOURCES ${CMAKE_SOURCE_DIR}/generic_decoder/nosourcecrop.cpp ${CMAKE_SOURCE_DIR}/baselib/logger.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/generic_decoder
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
