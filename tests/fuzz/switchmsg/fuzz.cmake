# Switch messages from the decoders: the encoder's check and host-name match
# over any datagram of up to 1024 bytes, seeded with the 48-byte message and
# its TotalLength and name-length edge cases.
kiv_fuzz_lib_sources(switchmsg_encoder encoder switchmessage.cpp)
kiv_fuzz_lib_sources(switchmsg_common common speiframereq.cpp)
kiv_fuzz_lib_sources(switchmsg_baselib baselib logger.cpp)
kiv_add_fuzz(switchmsg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_switchmsg.cpp
  LIBS_SOURCES ${switchmsg_encoder} ${switchmsg_common} ${switchmsg_baselib}
  INCLUDES ${CMAKE_SOURCE_DIR}/encoder ${CMAKE_SOURCE_DIR}/common
  LINK -llog4cpp -lpthread
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds
  MAX_TIME 30)
