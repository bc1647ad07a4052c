# The generic decoder's local event texts (any bytes up to the event port's
# 4096, cut at a NUL as the event task hands them on) and the switch text
# of a reconnect, seeded with the vocabulary, a trailing blank, an embedded
# NUL and a text longer than the switch copy.
kiv_fuzz_lib_sources(decoderevent_program generic_decoder_parts eventtext.cpp)
kiv_fuzz_lib_sources(decoderevent_decoder decoder switchopttext.cpp)
kiv_add_fuzz(decoderevent
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_decoderevent.cpp
  LIBS_SOURCES ${decoderevent_program} ${decoderevent_decoder}
  INCLUDES ${CMAKE_SOURCE_DIR}/generic_decoder ${CMAKE_SOURCE_DIR}/decoder/include
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 20)
