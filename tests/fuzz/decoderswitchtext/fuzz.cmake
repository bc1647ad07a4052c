# The IP decoder's "e_reconnect:" switch texts (any text of up to 1024
# characters, embedded NULs cut it as the event text does), seeded with the
# texts of the controller's tests.
kiv_fuzz_lib_sources(decoderswitchtext_decoder decoder switchopttext.cpp)
kiv_add_fuzz(decoderswitchtext
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_decoderswitchtext.cpp
  LIBS_SOURCES ${decoderswitchtext_decoder}
  INCLUDES ${CMAKE_SOURCE_DIR}/decoder/include
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
