# The no-source tile of a video wall over any "crop_param" and "mon_info"
# texts, seeded with the controller test's settings.
kiv_fuzz_lib_sources(nosourcecrop_program generic_decoder_parts nosourcecrop.cpp)
kiv_fuzz_lib_sources(nosourcecrop_baselib baselib logger.cpp)
kiv_add_fuzz(nosourcecrop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nosourcecrop.cpp
  LIBS_SOURCES ${nosourcecrop_program} ${nosourcecrop_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/generic_decoder
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
